// The cross-chapter search dialog of the referral and one-to-one forms: three inputs, the
// result grid in MUI DataGrid markup and the portal's "您確定嗎?" question after a row is ticked.
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;

  const COLUMNS = [
    { field: 'fullName', title: '姓名', value: (r) => r.full_name },
    { field: 'lastName', title: '姓氏', value: (r) => r.last_name },
    { field: 'firstName', title: '名字', value: (r) => r.first_name },
    { field: 'companyName', title: '公司', value: (r) => r.company },
    { field: 'chapterName', title: '分會', value: (r) => r.chapter },
  ];

  function HeaderCell(props) {
    return e('div', { className: 'MuiDataGrid-columnHeader', role: 'columnheader', 'data-field': props.field },
      e('div', { className: 'MuiDataGrid-columnHeaderTitle' }, props.title));
  }

  function Row(props) {
    const r = props.row;
    const attrs = {
      className: 'MuiDataGrid-row' + (props.ticked ? ' Mui-selected' : ''), role: 'row',
      'data-rowindex': String(props.index), 'aria-selected': String(props.ticked),
    };
    if (!props.withoutIds) attrs['data-id'] = r.id;
    return e('div', attrs,
      e('div', { className: 'MuiDataGrid-cell MuiDataGrid-cellCheckbox', role: 'cell', 'data-field': '__check__' },
        e(M.Checkbox, { size: 'small', checked: props.ticked, onChange: props.onToggle, inputProps: { 'aria-label': '選取' } })),
      COLUMNS.map((c) => e('div', { key: c.field, className: 'MuiDataGrid-cell', role: 'cell', 'data-field': c.field }, c.value(r))));
  }

  function Grid(props) {
    let body;
    if (props.loading) body = e('div', { className: 'MuiDataGrid-overlay' }, e(M.CircularProgress, { size: 24 }));
    else if (props.rows && props.rows.length === 0) body = e('div', { className: 'MuiDataGrid-overlay' }, '查無資料');
    else body = (props.rows || []).map((r, i) => e(Row, {
      key: r.id, row: r, index: i, ticked: props.ticked === r.id, withoutIds: props.withoutIds,
      onToggle: () => props.onToggle(r),
    }));
    return e('div', { className: 'MuiDataGrid-root', role: 'grid' },
      e('div', { className: 'MuiDataGrid-columnHeaders', role: 'row' },
        e(HeaderCell, { field: '__check__', title: '' }),
        COLUMNS.map((c) => e(HeaderCell, { key: c.field, field: c.field, title: c.title }))),
      e('div', { className: 'MuiDataGrid-virtualScroller' },
        e('div', { className: 'MuiDataGrid-virtualScrollerContent' }, body)));
  }

  // The in-page form of the portal's question.
  function ConfirmDialog(props) {
    return e(M.Dialog, { open: true, onClose: props.onNo, disableEnforceFocus: true },
      e(M.DialogContent, null, e(M.Typography, null, '您確定嗎?')),
      e(M.DialogActions, null,
        e(M.Button, { onClick: props.onNo }, '取消'),
        e(M.Button, { variant: 'contained', onClick: props.onYes }, '確定')));
  }

  const EMPTY = { first: '', second: '', company: '' };

  // Props: switches, onClose, onPick(row). The portal labels its first input "名字" (given
  // name) and its second "姓氏" (surname), yet the first searches surnames and the second
  // given names; the simulator keeps that mix-up.
  KSim.CrossSearchDialog = function CrossSearchDialog(props) {
    const sw = props.switches;
    const [q, setQ] = React.useState(EMPTY);
    const [rows, setRows] = React.useState(null);
    const [loading, setLoading] = React.useState(false);
    const [ticked, setTicked] = React.useState(null);
    const [asking, setAsking] = React.useState(null);
    const set = (key) => (value) => setQ((old) => ({ ...old, [key]: value }));

    async function search() {
      setLoading(true);
      setTicked(null);
      const params = new URLSearchParams({ last_name: q.first, first_name: q.second, company: q.company });
      const answer = await KSim.api('/web/api/members/search?' + params.toString());
      setLoading(false);
      setRows(answer.rows || []);
    }

    function accept(row) {
      setAsking(null);
      setTicked(row.id);
      if (!sw.search_dialog_stuck) props.onPick(row, rows);
    }

    function toggle(row) {
      if (ticked === row.id) return setTicked(null);
      const style = sw.confirm_style;
      if ((style === 'native' || style === 'both') && !window.confirm('您確定嗎?')) return;
      if (style === 'dom' || style === 'both') return setAsking(row);
      accept(row);
    }

    return e(React.Fragment, null,
      e(M.Dialog, { open: true, onClose: props.onClose, disableEnforceFocus: true, fullWidth: true, maxWidth: 'md' },
        e(M.DialogTitle, null, '跨分會查找'),
        e(M.DialogContent, null,
          e('div', { className: 'search-inputs' },
            e(KSim.ControlledField, { id: 'ccFirstName', name: 'firstName', label: '名字', value: q.first, onChange: set('first') }),
            e(KSim.ControlledField, { id: 'ccLastName', name: 'lastName', label: '姓氏', value: q.second, onChange: set('second') }),
            e(KSim.ControlledField, { id: 'ccCompany', name: 'companyName', label: '公司', value: q.company, onChange: set('company') })),
          e(Grid, { rows: rows, loading: loading, ticked: ticked, withoutIds: sw.search_without_ids, onToggle: toggle })),
        e(M.DialogActions, null,
          e(M.Button, { variant: 'contained', onClick: search }, '查找'),
          e(M.Button, { onClick: () => { setQ(EMPTY); setRows(null); setTicked(null); } }, '重置'),
          e(M.Button, { onClick: props.onClose }, '返回'))),
      asking ? e(ConfirmDialog, { onYes: () => accept(asking), onNo: () => setAsking(null) }) : null);
  };

  // The member a pick puts into the form. With selection_id_mismatch the portal keeps a wrong
  // id behind the right name: a namesake from another chapter when there is one.
  KSim.pickedOption = function (row, rows, switches) {
    if (!switches.selection_id_mismatch) return { id: row.id, name: row.full_name };
    const others = (rows || []).filter((r) => r.id !== row.id);
    const namesake = others.find((r) => r.full_name === row.full_name);
    const wrong = namesake ? namesake.id : String(Number(row.id) + 1);
    return { id: wrong, name: row.full_name };
  };
})();
