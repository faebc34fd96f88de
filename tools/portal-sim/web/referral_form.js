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

  function ReferralDialog(props) {
    const ctx = props.context;
    const sw = ctx.switches;
    const form = KSim.useFormValues(EMPTY, 'member', '', sw.member_drops_on_fill);
    const v = form.values;
    const [extra, setExtra] = React.useState(null);
    const [errors, setErrors] = React.useState({});
    const [error, setError] = React.useState('');
    const [busy, setBusy] = React.useState(false);
    const [searching, setSearching] = React.useState(false);
    const [overlay, showOverlay] = KSim.useOverlay(sw.overlay_seconds);
    const options = React.useMemo(
      () => (extra ? ctx.member_options.concat([extra]) : ctx.member_options), [extra]);

    async function submit(andNew) {
      if (busy) return;
      const wrong = missing(v);
      setErrors(wrong);
      setError('');
      if (Object.keys(wrong).length) return;
      setBusy(true);
      const answer = await KSim.submitRecord('referral', {
        to_member_id: v.member, referral_name: v.name, phone: v.phone, email: v.email,
        address: v.address, comments: v.comments, referral_type: v.type,
        card_given: v.cardGiven, call_required: v.callRequired,
      });
      setBusy(false);
      if (!answer.ok) {
        setErrors(answer.errors || {});
        return setError(answer.errors ? '' : answer.error || '送出失敗');
      }
      if (answer.keep_open) return;
      if (!andNew) return props.onClose();
      form.setValues(EMPTY);
      setExtra(null);
      showOverlay();
    }

    function pick(row, rows) {
      const option = KSim.pickedOption(row, rows, sw);
      setExtra(option);
      form.set('member')(option.id);
      setSearching(false);
    }

    function openSearch() {
      KSim.sleep(sw.slow_form_ms).then(() => setSearching(true));
    }

    return e(React.Fragment, null,
      e(M.Dialog, { open: true, onClose: props.onClose, disableEnforceFocus: true, fullWidth: true, maxWidth: 'sm' },
        e(M.DialogTitle, null, '提供引薦'),
        e(M.DialogContent, null,
          e(ReferralFields, {
            values: v, errors: errors, options: options, set: form.set, typed: form.typed,
            appendGlitch: sw.typing_appends, shuffle: sw.shuffle_options,
          }),
          e(Options, { values: v, set: form.set }),
          e(KSim.ErrorText, { text: error })),
        e(KSim.FormButtons, { onSearch: openSearch, onClose: props.onClose, onSubmit: submit, busy: busy })),
      searching ? e(KSim.CrossSearchDialog, { switches: sw, onClose: () => setSearching(false), onPick: pick }) : null,
      e(KSim.LoadingOverlay, { shown: overlay }));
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
