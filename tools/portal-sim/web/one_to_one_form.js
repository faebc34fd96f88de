// The one-to-one record ("一對一會面跟進"): the member met ("會面", "-1" when none), the inviting
// member ("邀請人", the signed-in member at first), location, topics and the meeting date.
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;
  const NONE = '-1';
  function emptyValues(ctx) {
    const today = KSim.formatDate(ctx.today, ctx.date_format);
    return {
      member: NONE, inviter: ctx.self_id, location: '', topic: '',
      date: ctx.switches.date_direction_marks ? KSim.withDirectionMarks(today, ctx.date_format) : today,
    };
  }

  function metOptions(ctx, extra) {
    const list = [{ id: NONE, name: '' }].concat(ctx.member_options);
    return extra ? list.concat([extra]) : list;
  }
  function inviterOptions(ctx) {
    return [{ id: ctx.self_id, name: ctx.member.name }].concat(ctx.member_options);
  }

  function OneToOneFields(props) {
    const ctx = props.context;
    const v = props.values;
    const err = props.errors || {};
    return e('div', { className: 'one-to-one-fields' },
      e(KSim.MemberSelect, {
        id: 'metMember', name: 'metMemberId', label: '會面', value: v.member, options: props.metOptions,
        onChange: props.set('member'), error: err.met_member, shuffle: props.shuffle, fixedFirst: NONE,
      }),
      e(KSim.MemberSelect, {
        id: 'inviter', name: 'inviterId', label: '邀請人', value: v.inviter, options: props.inviterOptions,
        onChange: props.set('inviter'), error: err.inviter, shuffle: props.shuffle,
      }),
      e(KSim.ControlledField, {
        id: 'location', name: 'location', label: '地點', value: v.location, onChange: props.typed('location'),
        error: err.location, appendGlitch: props.appendGlitch,
      }),
      e(KSim.ControlledField, {
        id: 'comments', name: 'comments', label: '談話主題', multiline: true, value: v.topic,
        onChange: props.typed('topic'), error: err.topic, appendGlitch: props.appendGlitch,
      }),
      e(KSim.ControlledField, {
        id: 'meetingDate', name: 'meetingDate', label: '日期', placeholder: 'DD/MM/YYYY', value: v.date,
        onChange: props.typed('date'), error: err.date, appendGlitch: props.appendGlitch,
        onBlur: () => { if (props.marks) props.set('date')(KSim.withDirectionMarks(v.date, ctx.date_format)); },
      }));
  }

  function missing(v, ctx) {
    const errors = {};
    if (v.member === NONE) errors.met_member = '請選擇會員';
    if (!v.location.trim()) errors.location = '請輸入地點';
    if (!v.topic.trim()) errors.topic = '請輸入談話主題';
    if (!KSim.parseDate(v.date, ctx.date_format)) errors.date = '請輸入有效日期';
    return errors;
  }

  function OneToOneDialog(props) {
    const ctx = props.context;
    const sw = ctx.switches;
    const d = KSim.useRecordDialog({
      kind: 'one_to_one',
      empty: () => emptyValues(ctx),
      missing: (v) => missing(v, ctx),
      record: (v) => ({
        met_member_id: v.member, inviter_id: v.inviter, location: v.location, topic: v.topic,
        date: KSim.parseDate(v.date, ctx.date_format),
      }),
    }, sw, props.onClose);
    const met = React.useMemo(() => metOptions(ctx, d.extra), [d.extra]);
    const inviters = React.useMemo(() => inviterOptions(ctx), []);
    return e(KSim.RecordDialog, { title: '一對一會面跟進', dialog: d, switches: sw, onClose: props.onClose },
      e(OneToOneFields, {
        context: ctx, values: d.form.values, errors: d.errors, metOptions: met, inviterOptions: inviters,
        set: d.form.set, typed: d.form.typed, appendGlitch: sw.typing_appends,
        shuffle: sw.shuffle_options, marks: sw.date_direction_marks,
      }));
  }

  function OneToOneForm(props) {
    const ctx = props.context;
    const noop = () => () => undefined;
    return e(React.Fragment, null,
      e(KSim.HiddenCopy, { id: 'oneToOneFormTemplate' },
        e(OneToOneFields, {
          context: ctx, values: emptyValues(ctx), metOptions: metOptions(ctx, null),
          inviterOptions: inviterOptions(ctx), set: noop, typed: noop,
        })),
      props.open ? e(OneToOneDialog, { context: ctx, onClose: props.onClose }) : null);
  }

  KSim.registerForm('one_to_one', OneToOneForm);
})();
