// The row's status form on a page of its own; embedded=1 is the iframe copy that the
// tracking sheet's dialog shows, whose buttons stay in the outer document.
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;
  const params = new URLSearchParams(window.location.search);
  const trackingId = params.get('referralTrackingId') || '';
  const embedded = params.get('embedded') === '1';

  function LineEdit(props) {
    const ctx = props.context;
    const [referral, setReferral] = React.useState(null);
    const [values, setValues] = React.useState(null);
    const [message, setMessage] = React.useState('');
    React.useEffect(() => {
      KSim.api('/web/api/referrals/' + encodeURIComponent(trackingId)).then((r) => {
        if (r.ok === false) return setMessage(r.error);
        setReferral(r);
        setValues({ status: r.status_value, comments: r.notes || '' });
      });
    }, []);
    const current = React.useRef(values);
    current.current = values;
    window.KSimStatusForm = { values: () => current.current };

    async function submit() {
      const answer = await KSim.api('/web/api/referrals/' + encodeURIComponent(trackingId) + '/status', values);
      setMessage(answer.ok ? '已更新' : answer.error);
    }
    const fields = values ? e(KSim.StatusFields, { values: values, onChange: setValues, statuses: ctx.statuses }) : null;
    const template = e(KSim.StatusTemplate, { statuses: ctx.statuses });
    if (embedded) return e('div', { className: 'embedded-form' }, template, fields, e(KSim.ErrorText, { text: message }));
    return e('div', { className: 'page' },
      e(KSim.Header, { context: ctx }),
      e(M.Container, { maxWidth: 'sm', className: 'content' },
        e(M.Typography, { variant: 'h5' }, referral ? '更新引薦狀態：' + referral.name : '更新引薦狀態'),
        template, fields,
        message ? e(M.Typography, { role: 'status' }, message) : null,
        e(M.Button, { onClick: () => window.history.back() }, '關閉'),
        e(M.Button, { variant: 'contained', onClick: submit }, '提交')));
  }

  KSim.mount(LineEdit);
})();
