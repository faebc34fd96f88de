// A page of the MUI controls the portal's forms are built from, for testing the form-filling
// primitives on real MUI: two member Selects, a controlled text field, a date field that may
// insert direction marks, a checkbox and the dialog buttons 提交 / 提交並新建.
// Query parameters: text=<initial text>, glitch=1 (typing appends), marks=1 (direction marks).
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;
  const params = new URLSearchParams(window.location.search);
  function MemberSelect(props) {
    const id = props.id;
    return e(M.FormControl, { fullWidth: true, margin: 'dense', size: 'small' },
      e(M.InputLabel, { id: id + '-label' }, props.label),
      e(M.Select, {
        labelId: id + '-label', id: id, label: props.label, value: props.value,
        name: props.name, onChange: (ev) => props.onChange(ev.target.value),
      }, props.members.map((m) => e(M.MenuItem, { key: m, value: m }, m))));
  }

  function empty(initialText) {
    return { member: '', inviter: '', text: initialText, date: '', cardGiven: false };
  }

  function MuiTest(props) {
    const ctx = props.context;
    const marks = params.get('marks') === '1' || ctx.switches.date_direction_marks;
    const glitch = params.get('glitch') === '1' || ctx.switches.typing_appends;
    const [v, setV] = React.useState(empty(params.get('text') || ''));
    const [log, setLog] = React.useState([]);
    const [renders, setRenders] = React.useState(0);
    const [open, setOpen] = React.useState(true);
    const set = (key) => (value) => setV((old) => ({ ...old, [key]: value }));

    function submit(keepOpen) {
      setLog((old) => old.concat([JSON.stringify(v)]));
      if (keepOpen) setV(empty(''));
      else setOpen(false);
    }

    const form = e(M.Paper, { className: 'content', id: 'testForm', style: { padding: 16, margin: 16 } },
      e(M.Typography, { variant: 'h6' }, 'MUI 表單測試'),
      e(MemberSelect, { id: 'memberSelect', name: 'member', label: '會面', value: v.member, onChange: set('member'), members: ctx.members }),
      e(MemberSelect, { id: 'inviterSelect', name: 'inviter', label: '邀請人', value: v.inviter, onChange: set('inviter'), members: ctx.members }),
      e(KSim.ControlledField, { id: 'textValue', name: 'textValue', label: '文字', value: v.text, onChange: set('text'), appendGlitch: glitch }),
      e(KSim.ControlledField, {
        id: 'dateValue', name: 'dateValue', label: '日期 (' + ctx.date_format + ')', value: v.date, onChange: set('date'),
        onBlur: () => { if (marks) setV((old) => ({ ...old, date: KSim.withDirectionMarks(old.date, ctx.date_format) })); },
      }),
      e(M.FormControlLabel, {
        label: '已給名片',
        control: e(M.Checkbox, { checked: v.cardGiven, onChange: (ev) => set('cardGiven')(ev.target.checked), inputProps: { name: 'cardGiven' } }),
      }),
      e(M.DialogActions, null,
        e(M.Button, { onClick: () => setOpen(false) }, '關閉'),
        e(M.Button, { onClick: () => submit(true) }, '提交並新建'),
        e(M.Button, { variant: 'contained', onClick: () => submit(false) }, '提交')));

    return e('div', { className: 'page' },
      open ? form : e(M.Button, { id: 'reopen', onClick: () => setOpen(true) }, '開啟表單'),
      e(M.Button, { id: 'rerender', onClick: () => setRenders((n) => n + 1) }, '重新繪製'),
      e('pre', { id: 'stateEcho', 'data-renders': renders }, JSON.stringify(v)),
      e('ul', { id: 'submitLog', className: 'log-list' }, log.map((line, i) => e('li', { key: i }, line))));
  }

  KSim.mount(MuiTest);
})();
