// The one-to-one record ("一對一會面跟進"): the member met ("會面", "-1" when none), the inviting
// member ("邀請人", the signed-in member at first), location, topics and the meeting date.
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;
  const NONE = '-1';
  const LRI = '\u2066';
  const PDI = '\u2069';

  function emptyValues(ctx) {
    return {
      member: NONE, inviter: ctx.self_id, location: '', topic: '',
      date: KSim.formatDate(ctx.today, ctx.date_format),
    };
  }

  // As the portal's date field does in some locales: each part wrapped in isolation marks.
  function withMarks(text, format) {
    const iso = KSim.parseDate(text, format);
    if (!iso) return text;
    const sep = format.replace(/[YMD]/g, '')[0] || '/';
    return KSim.formatDate(iso, format).split(sep).map((part) => LRI + part + PDI).join(sep);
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
        onBlur: () => { if (props.marks) props.set('date')(withMarks(v.date, ctx.date_format)); },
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
    const form = KSim.useFormValues(emptyValues(ctx), 'member', NONE, sw.member_drops_on_fill);
    const v = form.values;
    const [extra, setExtra] = React.useState(null);
    const [errors, setErrors] = React.useState({});
    const [error, setError] = React.useState('');
    const [busy, setBusy] = React.useState(false);
    const [searching, setSearching] = React.useState(false);
    const [overlay, showOverlay] = KSim.useOverlay(sw.overlay_seconds);
    const met = React.useMemo(() => metOptions(ctx, extra), [extra]);
    const inviters = React.useMemo(() => inviterOptions(ctx), []);

    async function submit(andNew) {
      if (busy) return;
      const wrong = missing(v, ctx);
      setErrors(wrong);
      setError('');
      if (Object.keys(wrong).length) return;
      setBusy(true);
      const answer = await KSim.submitRecord('one_to_one', {
        met_member_id: v.member, inviter_id: v.inviter, location: v.location, topic: v.topic,
        date: KSim.parseDate(v.date, ctx.date_format),
      });
      setBusy(false);
      if (!answer.ok) {
        setErrors(answer.errors || {});
        return setError(answer.errors ? '' : answer.error || '送出失敗');
      }
      if (answer.keep_open) return;
      if (!andNew) return props.onClose();
      form.setValues(emptyValues(ctx));
      setExtra(null);
      showOverlay();
    }

    function pick(row, rows) {
      const option = KSim.pickedOption(row, rows, sw);
      setExtra(option);
      form.set('member')(option.id);
      setSearching(false);
    }

    return e(React.Fragment, null,
      e(M.Dialog, { open: true, onClose: props.onClose, disableEnforceFocus: true, fullWidth: true, maxWidth: 'sm' },
        e(M.DialogTitle, null, '一對一會面跟進'),
        e(M.DialogContent, null,
          e(OneToOneFields, {
            context: ctx, values: v, errors: errors, metOptions: met, inviterOptions: inviters,
            set: form.set, typed: form.typed, appendGlitch: sw.typing_appends,
            shuffle: sw.shuffle_options, marks: sw.date_direction_marks,
          }),
          e(KSim.ErrorText, { text: error })),
        e(KSim.FormButtons, {
          onSearch: () => KSim.sleep(sw.slow_form_ms).then(() => setSearching(true)),
          onClose: props.onClose, onSubmit: submit, busy: busy,
        })),
      searching ? e(KSim.CrossSearchDialog, { switches: sw, onClose: () => setSearching(false), onPick: pick }) : null,
      e(KSim.LoadingOverlay, { shown: overlay }));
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
