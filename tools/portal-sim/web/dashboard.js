// The member dashboard: form openers on cards, period tabs and the activity figures.
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;

  const PERIODS = [
    { key: '6', label: '過去6個月' },
    { key: '12', label: '過去12個月' },
    { key: 'lifetime', label: '終身' },
  ];
  const number = (v) => Number(v).toLocaleString('en-US');
  const FIGURES = [
    { key: 'referrals_given', label: '提供引薦', show: number },
    { key: 'referrals_received', label: '收到引薦', show: number },
    { key: 'tyfcb_amount', label: '提供的業務交易金額', show: (v) => 'NT$ ' + number(v) },
    { key: 'visitors_count', label: '來賓', show: number },
    { key: 'training_hours', label: '分會教育單位', show: (v) => String(v) },
    { key: 'one_to_one_count', label: '一對一會面', show: number },
    { key: 'attendance_pct', label: '出席率', show: (v) => v + '%' },
  ];
  const OPENERS = [
    { form: 'referral', title: '提供引薦', hint: '把生意機會介紹給分會夥伴' },
    { form: 'one_to_one', title: '一對一會面跟進', hint: '記錄與夥伴的一對一會面' },
  ];

  function PeriodTabs(props) {
    return e(M.Tabs, { value: props.period, onChange: (ev, v) => props.onChange(v), className: 'period-tabs' },
      PERIODS.map((p) => e(M.Tab, {
        key: p.key,
        value: p.key,
        label: e('p', { isbackground: String(p.key === props.period), className: 'period-label' }, p.label),
      })));
  }

  function FigureCard(props) {
    const f = props.figure;
    const value = props.values[f.key];
    const text = props.pending ? '…' : value === undefined || value === null ? '—' : f.show(value);
    return e(M.Card, { className: 'figure-card', isstatspending: String(props.pending) },
      e(M.CardContent, null,
        e(M.Typography, { variant: 'subtitle2', className: 'figure-label' }, f.label),
        e(M.Typography, { variant: 'h5', className: 'figure-value' }, text)));
  }

  // The one-to-one card's 提交 is not a button element on the portal, only a clickable box.
  function SubmitControl(props) {
    if (props.asButton) return e(M.Button, { variant: 'contained', onClick: props.onClick }, '提交');
    return e('div', { className: 'card-submit', role: 'button', tabIndex: 0, onClick: props.onClick }, '提交');
  }

  function OpenerCard(props) {
    return e(M.Card, { className: 'opener-card' },
      e(M.CardContent, null,
        e(M.Typography, { variant: 'h6' }, props.opener.title),
        e(M.Typography, { variant: 'body2', color: 'text.secondary' }, props.opener.hint)),
      e(M.CardActions, null,
        e(SubmitControl, { asButton: props.opener.form === 'referral', onClick: props.onOpen })));
  }

  function MissingForm(props) {
    return e(M.Dialog, { open: props.open, onClose: props.onClose },
      e(M.DialogTitle, null, props.title),
      e(M.DialogContent, null, e(M.Typography, null, '此表單目前無法使用。')),
      e(M.DialogActions, null, e(M.Button, { onClick: props.onClose }, '關閉')));
  }

  function Overlay(props) {
    const [shown, setShown] = React.useState(props.seconds > 0);
    React.useEffect(() => {
      if (!shown) return undefined;
      const timer = setTimeout(() => setShown(false), props.seconds * 1000);
      return () => clearTimeout(timer);
    }, []);
    if (!shown) return null;
    return e('div', { className: 'page-overlay', id: 'loadingOverlay' }, '資料同步中，請稍候…');
  }

  function Dashboard(props) {
    const ctx = props.context;
    const sw = ctx.switches;
    const [period, setPeriod] = React.useState('6');
    const [values, setValues] = React.useState({});
    const [pending, setPending] = React.useState(true);
    const [openForm, setOpenForm] = React.useState(null);

    React.useEffect(() => {
      let live = true;
      setPending(true);
      Promise.all([KSim.api('/web/api/figures?period=' + period), KSim.sleep(sw.stats_pending_ms)])
        .then(([figures]) => {
          if (!live) return;
          setValues(figures);
          setPending(false);
        });
      return () => { live = false; };
    }, [period]);

    function open(form) {
      KSim.sleep(sw.slow_form_ms).then(() => setOpenForm(form));
    }
    const opener = OPENERS.find((o) => o.form === openForm);
    const Form = openForm && KSim.forms[openForm];
    const close = () => setOpenForm(null);

    return e('div', { className: 'page' },
      e(KSim.Header, { context: ctx }),
      e(M.Container, { maxWidth: 'lg', className: 'content' },
        e(M.Typography, { variant: 'h5', className: 'page-title' }, '我的工作台'),
        e('div', { className: 'card-grid openers' },
          OPENERS.map((o) => e(OpenerCard, { key: o.form, opener: o, onOpen: () => open(o.form) }))),
        e(M.Typography, { variant: 'h6', className: 'section-title' }, '我的 PALMS 數據'),
        e(PeriodTabs, { period: period, onChange: setPeriod }),
        e('div', { className: 'card-grid figures' },
          FIGURES.map((f) => e(FigureCard, { key: f.key, figure: f, values: values, pending: pending })))),
      // Registered forms stay mounted for their hidden copies; each shows its dialog when open.
      Object.keys(KSim.forms).map((key) => e(KSim.forms[key], {
        key: key, open: openForm === key, onClose: close, context: ctx,
      })),
      Form ? null : e(MissingForm, { open: !!openForm, onClose: close, title: opener ? opener.title : '' }),
      e(Overlay, { seconds: sw.overlay_seconds }));
  }

  KSim.Dashboard = Dashboard;
  // Form scripts loaded after this one register themselves before the context arrives.
  KSim.mount(Dashboard);
})();
