// The referral tracking sheet: date range query with the six-month refusal, status filter,
// a paged table that keeps only the current page's rows in the document, and the row forms.
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;

  function QueryBar(props) {
    const ctx = props.context;
    const fmt = ctx.date_format;
    const from = React.useRef(null);
    const to = React.useRef(null);
    const [status, setStatus] = React.useState('');
    const showStatus = !ctx.switches.status_filter_after_query || props.queried;
    function start() {
      props.onQuery(from.current.value, to.current.value, showStatus ? status : '');
    }
    // Date fields belong to the date picker, not to React: read-only, read when 開始 is pressed.
    return e('div', { className: 'query-bar' },
      e('label', null, '開始日期',
        e('input', { type: 'text', id: 'fromDate', name: 'fromDate', className: 'datepicker hasDatepicker', readOnly: true, ref: from,
          defaultValue: KSim.formatDate(KSim.addDays(ctx.today, -ctx.default_days_shown), fmt) })),
      e('label', null, '結束日期',
        e('input', { type: 'text', id: 'toDate', name: 'toDate', className: 'datepicker hasDatepicker', readOnly: true, ref: to,
          defaultValue: KSim.formatDate(ctx.today, fmt) })),
      showStatus ? e('label', null, '狀態',
        e('select', { id: 'statusFilter', name: 'referralStatus', value: status, onChange: (ev) => setStatus(ev.target.value) },
          e('option', { value: '' }, '全部'),
          ctx.statuses.map((s) => e('option', { key: s.value, value: s.value }, s.label)))) : null,
      e('button', { type: 'button', className: 'btn btn-primary', id: 'searchButton', onClick: start }, '開始'));
  }

  function TyfcbCell(props) {
    const r = props.row;
    if (r.tyfcb_amount !== null && r.tyfcb_amount !== undefined) {
      return e('td', null, e('i', { className: 'fa fa-check', title: '已填寫' }), ' NT$' + Number(r.tyfcb_amount).toLocaleString('en-US'));
    }
    if (r.status_key === 'got_business' && !r.self_referral) {
      return e('td', null, e('a', {
        href: '/web/secure/thankYouForClosedBusiness?refId=' + encodeURIComponent(r.tracking_id),
        className: 'tyfcb-add', title: '新增 TYFCB',
        onClick: (ev) => { ev.preventDefault(); props.onTyfcb(r); },
      }, e('i', { className: 'fa fa-plus' }), '+'));
    }
    return e('td', null, '');
  }

  function Row(props) {
    const r = props.row;
    return e('tr', { 'data-tracking-id': r.tracking_id },
      e('td', null, r.name),
      e('td', null, r.from),
      e('td', null, KSim.formatDate(r.date, props.format)),
      e('td', null, r.self_referral ? '自己' : '分會內'),
      e('td', null, r.status_label),
      e(TyfcbCell, { row: r, onTyfcb: props.onTyfcb }),
      e('td', null, e('a', {
        href: '/web/secure/referralTrackingLineEdit?referralTrackingId=' + encodeURIComponent(r.tracking_id),
        className: 'option-link',
        onClick: (ev) => { ev.preventDefault(); props.onOptions(r); },
      }, '選項')));
  }

  function PageSize(props) {
    return e('label', null, '每頁顯示 ',
      e('select', { name: 'datalist_length', 'aria-controls': 'datalist', value: String(props.size), onChange: (ev) => props.onChange(Number(ev.target.value)) },
        props.sizes.map((s) => e('option', { key: s, value: String(s) }, s < 0 ? '全部' : String(s)))),
      ' 筆');
  }

  function Pager(props) {
    const pages = Math.max(1, Math.ceil(props.total / props.perPage));
    const at = props.page;
    const button = (id, cls, label, target, disabled) => e('a', {
      id: id, className: cls + ' fg-button ui-button' + (disabled ? ' ui-state-disabled' : ''),
      onClick: () => { if (!disabled) props.onPage(target); },
    }, label);
    const numbers = [];
    for (let i = 0; i < pages; i++) {
      numbers.push(e('span', {
        key: i, className: 'fg-button ui-button ui-state-default' + (i === at ? ' ui-state-active' : ''),
        onClick: () => props.onPage(i),
      }, String(i + 1)));
    }
    return e('div', { id: 'datalist_paginate', className: 'dataTables_paginate fg-buttonset' },
      button('datalist_first', 'first', '第一頁', 0, at === 0),
      button('datalist_previous', 'previous', '上一頁', at - 1, at === 0),
      e('span', null, numbers),
      button('datalist_next', 'next', '下一頁', at + 1, at >= pages - 1),
      button('datalist_last', 'last', '最後一頁', pages - 1, at >= pages - 1));
  }

  function Sheet(props) {
    const ctx = props.context;
    const sw = ctx.switches;
    const [rows, setRows] = React.useState([]);
    const [refusal, setRefusal] = React.useState('');
    const [queried, setQueried] = React.useState(false);
    const [perPage, setPerPage] = React.useState(ctx.default_page_size);
    const [page, setPage] = React.useState(0);
    const [form, setForm] = React.useState(null);  // {kind: 'status'|'tyfcb', row}

    async function query(fromText, toText, status, byUser) {
      const from = KSim.parseDate(fromText, ctx.date_format);
      const to = KSim.parseDate(toText, ctx.date_format);
      if (byUser) setQueried(true);
      if (!from || !to) return setRefusal('日期格式錯誤');
      const answer = await KSim.api('/web/api/referrals?from=' + from + '&to=' + to + '&status=' + encodeURIComponent(status));
      setRefusal(answer.refused ? answer.message : '');
      setRows(answer.rows || []);
      setPage(0);
    }
    React.useEffect(() => {
      const start = KSim.addDays(ctx.today, -ctx.default_days_shown);
      query(KSim.formatDate(start, ctx.date_format), KSim.formatDate(ctx.today, ctx.date_format), '', false);
    }, []);

    function replaceRow(fresh) {
      if (fresh) setRows((old) => old.map((r) => (r.tracking_id === fresh.tracking_id ? fresh : r)));
    }
    function openForm(kind, row) {
      KSim.sleep(sw.slow_form_ms).then(() => setForm({ kind: kind, row: row }));
    }
    function statusSubmitted(answer) {
      replaceRow(answer.row);
      if (answer.keep_open) return;
      setForm(null);
      if (answer.open_tyfcb) openForm('tyfcb', answer.row);
    }
    function tyfcbSubmitted(answer) {
      replaceRow(answer.row);
      if (!answer.keep_open) setForm(null);
    }

    const size = perPage < 0 ? Math.max(rows.length, 1) : perPage;
    const first = page * size;
    const shown = rows.slice(first, first + size);
    const info = rows.length === 0 ? '沒有資料'
      : '顯示第 ' + (first + 1) + ' 至 ' + (first + shown.length) + ' 項結果，共 ' + rows.length + ' 項';
    const sizes = ctx.page_sizes.includes(ctx.default_page_size) ? ctx.page_sizes : [ctx.default_page_size].concat(ctx.page_sizes);

    return e('div', { className: 'page' },
      e(KSim.Header, { context: ctx }),
      e(M.Container, { maxWidth: 'lg', className: 'content' },
        e(M.Typography, { variant: 'h5', className: 'page-title' }, '引薦追蹤表'),
        e(QueryBar, { context: ctx, queried: queried, onQuery: (f, t, s) => query(f, t, s, true) }),
        refusal ? e('div', { className: 'range-alert', role: 'alert' }, refusal) : null,
        e('div', { className: 'table-tools' },
          e(PageSize, { sizes: sizes, size: perPage, onChange: (s) => { setPerPage(s); setPage(0); } })),
        e('table', { id: 'datalist', className: 'dataTable display' },
          e('thead', null, e('tr', null, ['引薦內容', '提供者', '日期', '類型', '狀態', 'TYFCB', '選項'].map((h) => e('th', { key: h }, h)))),
          e('tbody', null, shown.map((r) => e(Row, {
            key: r.tracking_id, row: r, format: ctx.date_format,
            onOptions: (row) => openForm('status', row), onTyfcb: (row) => openForm('tyfcb', row),
          })))),
        e('div', { className: 'table-footer' },
          e('div', { id: 'datalist_info', className: 'dataTables_info' }, info),
          e(Pager, { total: rows.length, perPage: size, page: page, onPage: setPage }))),
      sw.status_form_in_iframe ? null : e(KSim.StatusTemplate, { statuses: ctx.statuses }),
      e(KSim.TyfcbTemplate),
      form && form.kind === 'status' ? e(KSim.StatusDialog, {
        key: 's' + form.row.tracking_id, referral: form.row, statuses: ctx.statuses, inIframe: sw.status_form_in_iframe,
        onClose: () => setForm(null), onSubmitted: statusSubmitted,
      }) : null,
      form && form.kind === 'tyfcb' ? e(KSim.TyfcbDialog, {
        key: 't' + form.row.tracking_id, referral: form.row, appendGlitch: sw.typing_appends,
        onClose: () => setForm(null), onSubmitted: tyfcbSubmitted,
      }) : null);
  }

  KSim.mount(Sheet);
})();
