// The referral slip ("提供引薦"): To member, the referral's name line, phone, e-mail, address,
// comments, type and two options; a cross-chapter search; "提交並新建" and "提交".
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;

  const EMPTY = {
    member: '', name: '', phone: '', email: '', address: '', comments: '',
    type: 'INSIDE', cardGiven: false, callRequired: false,
  };

  // The text fields and the To list; the live form and its hidden copy both use them.
  function ReferralFields(props) {
    const v = props.values;
    const err = props.errors || {};
    const field = (name, key, label, extra) => e(KSim.ControlledField, Object.assign({
      id: name, name: name, label: label, value: v[key], onChange: props.typed(key),
      error: err[key === 'name' ? 'referral_name' : key], appendGlitch: props.appendGlitch,
    }, extra));
    return e('div', { className: 'referral-fields' },
      e(KSim.MemberSelect, {
        id: 'toMember', name: 'toMemberId', label: '至', value: v.member, options: props.options,
        onChange: props.set('member'), error: err.to_member, shuffle: props.shuffle,
      }),
      field('referralPersonName', 'name', '引薦對象姓名'),
      field('phoneNumber', 'phone', '電話'),
      field('emailAddress', 'email', '電子郵件'),
      field('address', 'address', '地址', { multiline: true }),
      field('comments', 'comments', '備註', { multiline: true }));
  }

  function Options(props) {
    const v = props.values;
    const box = (key, label) => e(M.FormControlLabel, {
      label: label,
      control: e(M.Checkbox, { checked: v[key], onChange: (ev) => props.set(key)(ev.target.checked), inputProps: { name: key } }),
    });
    return e('div', { className: 'referral-options' },
      e(M.FormControl, { margin: 'dense' },
        e(M.FormLabel, null, '引薦類型'),
        e(M.RadioGroup, { row: true, name: 'referralType', value: v.type, onChange: (ev) => props.set('type')(ev.target.value) },
          e(M.FormControlLabel, { value: 'INSIDE', control: e(M.Radio), label: '內部' }),
          e(M.FormControlLabel, { value: 'OUTSIDE', control: e(M.Radio), label: '外部' }))),
      e(M.FormGroup, { row: true }, box('cardGiven', '發你的名片'), box('callRequired', '告訴他們你會打電話')));
  }

  function missing(v) {
    const errors = {};
    if (!v.member) errors.to_member = '請選擇會員';
    if (!v.name.trim()) errors.referral_name = '請輸入引薦對象姓名';
    if (!v.phone.trim()) errors.phone = '請輸入電話號碼';
    return errors;
  }

  function record(v) {
    return {
      to_member_id: v.member, referral_name: v.name, phone: v.phone, email: v.email,
      address: v.address, comments: v.comments, referral_type: v.type,
      card_given: v.cardGiven, call_required: v.callRequired,
    };
  }

  function ReferralDialog(props) {
    const ctx = props.context;
    const sw = ctx.switches;
    const d = KSim.useRecordDialog(
      { kind: 'referral', empty: () => EMPTY, missing: missing, record: record }, sw, props.onClose);
    const options = React.useMemo(
      () => (d.extra ? ctx.member_options.concat([d.extra]) : ctx.member_options), [d.extra]);
    const v = d.form.values;
    return e(KSim.RecordDialog, { title: '提供引薦', dialog: d, switches: sw, onClose: props.onClose },
      e(ReferralFields, {
        values: v, errors: d.errors, options: options, set: d.form.set, typed: d.form.typed,
        appendGlitch: sw.typing_appends, shuffle: sw.shuffle_options,
      }),
      e(Options, { values: v, set: d.form.set }));
  }

  // Always in the page: the hidden copy; the live dialog only while open, so that every
  // opening starts empty.
  function ReferralForm(props) {
    const ctx = props.context;
    const noop = () => () => undefined;
    return e(React.Fragment, null,
      e(KSim.HiddenCopy, { id: 'referralFormTemplate' },
        e(ReferralFields, { values: EMPTY, options: ctx.member_options, set: noop, typed: noop })),
      props.open ? e(ReferralDialog, { context: ctx, onClose: props.onClose }) : null);
  }

  KSim.registerForm('referral', ReferralForm);
})();
