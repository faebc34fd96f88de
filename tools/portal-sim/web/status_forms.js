// The referral status form (Stage 1) and the TYFCB amount form (Stage 2) of the tracking
// sheet, plus the hidden template copies the portal keeps in the page with the same ids.
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;

  // The form the portal keeps hidden in the document, ids and names equal to the live ones.
  KSim.StatusTemplate = function StatusTemplate(props) {
    return e('div', { className: 'modal-template', id: 'statusFormTemplate', 'aria-hidden': 'true' },
      e('select', { id: 'referralTrackingStatus', name: 'referralTrackingStatus', defaultValue: '' },
        e('option', { value: '' }, '請選擇'),
        props.statuses.map((s) => e('option', { key: s.value, value: s.value }, s.label))),
      e('textarea', { id: 'referralTrackingComments', name: 'referralTrackingComments', defaultValue: '' }));
  };
  KSim.TyfcbTemplate = function TyfcbTemplate() {
    return e('div', { className: 'modal-template', id: 'tyfcbFormTemplate', 'aria-hidden': 'true' },
      e('input', { type: 'text', id: 'forReferralAmountInDollar', name: 'forReferralAmountInDollar', defaultValue: '' }),
      e('textarea', { id: 'comments', name: 'comments', defaultValue: '' }));
  };

  // Status list and private notes, with their values in React state.
  KSim.StatusFields = function StatusFields(props) {
    const v = props.values;
    return e('div', { className: 'status-fields' },
      e('label', { htmlFor: 'referralTrackingStatus', className: 'field-label' }, '狀態'),
      e('select', {
        id: 'referralTrackingStatus', name: 'referralTrackingStatus', className: 'form-control',
        value: v.status, onChange: (ev) => props.onChange({ ...v, status: ev.target.value }),
      }, props.statuses.map((s) => e('option', { key: s.value, value: s.value }, s.label))),
      e('label', { htmlFor: 'referralTrackingComments', className: 'field-label' }, 'Private Notes 備註'),
      e('textarea', {
        id: 'referralTrackingComments', name: 'referralTrackingComments', className: 'form-control',
        rows: 3, value: v.comments, onChange: (ev) => props.onChange({ ...v, comments: ev.target.value }),
      }));
  };

  // Stage 1 in a dialog. With `inIframe` the fields live in an iframe (the line edit page)
  // while the buttons stay in this document.
  KSim.StatusDialog = function StatusDialog(props) {
    const r = props.referral;
    const [values, setValues] = React.useState({ status: r.status_value, comments: r.notes || '' });
    const [error, setError] = React.useState('');
    const [busy, setBusy] = React.useState(false);
    const frame = React.useRef(null);

    async function submit() {
      if (busy) return;
      let sent = values;
      if (props.inIframe) {
        const form = frame.current && frame.current.contentWindow.KSimStatusForm;
        if (!form) return setError('表單尚未載入');
        sent = form.values();
      }
      setBusy(true);
      const answer = await KSim.api('/web/api/referrals/' + encodeURIComponent(r.tracking_id) + '/status', sent);
      setBusy(false);
      if (!answer.ok) return setError(answer.error || '送出失敗');
      setError('');
      props.onSubmitted(answer);
    }

    const body = props.inIframe
      ? e('iframe', {
        ref: frame, className: 'status-frame', id: 'referralEditFrame', title: '更新引薦狀態',
        src: '/web/secure/referralTrackingLineEdit?referralTrackingId=' + encodeURIComponent(r.tracking_id) + '&embedded=1',
      })
      : e(KSim.StatusFields, { values: values, onChange: setValues, statuses: props.statuses });
    return e(M.Dialog, { open: true, onClose: props.onClose, disableEnforceFocus: true, fullWidth: true, maxWidth: 'sm' },
      e(M.DialogTitle, null, '更新引薦狀態：' + r.name),
      e(M.DialogContent, null, body, e(KSim.ErrorText, { text: error })),
      e(M.DialogActions, null,
        e(M.Button, { onClick: props.onClose }, '關閉'),
        e(M.Button, { variant: 'contained', onClick: submit }, '提交')));
  };

  function RadioChoice(props) {
    return e(M.FormControl, { margin: 'dense' },
      e(M.FormLabel, null, props.label),
      e(M.RadioGroup, { row: true, name: props.name, value: props.value, onChange: (ev) => props.onChange(ev.target.value) },
        props.options.map((o) => e(M.FormControlLabel, { key: o[0], value: o[0], control: e(M.Radio), label: o[1] }))));
  }

  // Stage 2: the thank-you amount form.
  KSim.TyfcbDialog = function TyfcbDialog(props) {
    const r = props.referral;
    const [amount, setAmount] = React.useState('');
    const [business, setBusiness] = React.useState('');
    const [type, setType] = React.useState('');
    const [comment, setComment] = React.useState('');
    const [error, setError] = React.useState('');
    const [busy, setBusy] = React.useState(false);

    async function submit() {
      if (busy) return;
      setBusy(true);
      const answer = await KSim.api('/web/api/referrals/' + encodeURIComponent(r.tracking_id) + '/tyfcb',
        { amount: amount, business_type: business, referral_type: type, comment: comment });
      setBusy(false);
      if (!answer.ok) return setError(answer.error || '送出失敗');
      setError('');
      props.onSubmitted(answer);
    }

    return e(M.Dialog, { open: true, onClose: props.onClose, disableEnforceFocus: true, fullWidth: true, maxWidth: 'sm' },
      e(M.DialogTitle, null, '感謝你帶來的生意 (TYFCB)：' + r.name),
      e(M.DialogContent, null,
        e(KSim.ControlledField, {
          id: 'forReferralAmountInDollar', name: 'forReferralAmountInDollar', label: '金額 (NT$)',
          value: amount, onChange: setAmount, appendGlitch: props.appendGlitch,
        }),
        e(RadioChoice, {
          label: '業務類型', name: 'repeatBusinessFlag', value: business, onChange: setBusiness,
          options: [['N', '新業務'], ['Y', '重複業務']],
        }),
        e(RadioChoice, {
          label: '引薦類型', name: 'referralTypeDescKey', value: type, onChange: setType,
          options: [['referraltype.inside', '第一層（分會內）'], ['referraltype.outside', '第二層（分會外）'],
            ['referraltype.tier3+', '第三層以上']],
        }),
        e(KSim.ControlledField, {
          id: 'comments', name: 'comments', label: '評論', multiline: true, value: comment, onChange: setComment,
        }),
        e(KSim.ErrorText, { text: error })),
      e(M.DialogActions, null,
        e(M.Button, { onClick: props.onClose }, '關閉'),
        e(M.Button, { variant: 'contained', onClick: submit }, '提交')));
  };
})();
