// Shared helpers of the simulated portal pages: data calls, dates, controlled fields, forms.
(function () {
  'use strict';
  const e = React.createElement;
  const M = MaterialUI;
  const KSim = (window.KSim = { e: e, forms: {} });

  KSim.sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms || 0));

  // Page data calls. A lost session sends the browser to the sign-in page, as the portal does.
  KSim.api = async function (path, body) {
    const init = { credentials: 'same-origin', headers: {} };
    if (body !== undefined) {
      init.method = 'POST';
      init.headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    const res = await fetch(path, init);
    const data = await res.json().catch(() => ({}));
    if (res.status === 401 || data.signed_out) {
      window.location.href = '/web/login';
      throw new Error('signed out');
    }
    return data;
  };

  let contextPromise = null;
  KSim.context = () => (contextPromise = contextPromise || KSim.api('/web/api/context'));

  // Dates: ISO "YYYY-MM-DD" inside, the account's format (DD/MM/YYYY, MM/DD/YYYY,
  // YYYY-MM-DD, ...) on screen.
  KSim.formatDate = function (iso, format) {
    const [y, m, d] = iso.split('-');
    return format.replace('YYYY', y).replace('MM', m).replace('DD', d);
  };
  // As the portal's date field does in some locales: each part wrapped in isolation marks.
  KSim.withDirectionMarks = function (text, format) {
    const iso = KSim.parseDate(text, format);
    if (!iso) return text;
    const sep = format.replace(/[YMD]/g, '')[0] || '/';
    return KSim.formatDate(iso, format).split(sep).map((part) => '\u2066' + part + '\u2069').join(sep);
  };
  KSim.parseDate = function (text, format) {
    const order = [];
    const pattern = format.replace(/YYYY|MM|DD|[.*+?^${}()|[\]\\\/-]/g, (tok) => {
      if (tok === 'YYYY') return order.push('y'), '(\\d{4})';
      if (tok === 'MM' || tok === 'DD') return order.push(tok[0].toLowerCase()), '(\\d{1,2})';
      return '\\' + tok;
    });
    const clean = String(text || '').replace(/[\s\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '');
    const match = new RegExp('^' + pattern + '$').exec(clean);
    if (!match) return null;
    const parts = {};
    order.forEach((k, i) => (parts[k] = Number(match[i + 1])));
    const date = new Date(Date.UTC(parts.y, parts.m - 1, parts.d));
    if (date.getUTCMonth() !== parts.m - 1 || date.getUTCDate() !== parts.d) return null;
    return date.toISOString().slice(0, 10);
  };
  KSim.addDays = function (iso, days) {
    const date = new Date(iso + 'T00:00:00Z');
    date.setUTCDate(date.getUTCDate() + days);
    return date.toISOString().slice(0, 10);
  };

  // A controlled MUI text field: the value lives in React state, so a value written only to
  // the DOM is lost at the next render. With `appendGlitch` the first clearing of a field that
  // holds a value is not taken into the state: the next typed text is appended to the old
  // value (350 typed over 350 gives 350350), as the portal does when a click lands badly.
  KSim.ControlledField = function ControlledField(props) {
    const held = React.useRef(null);
    const glitchUsed = React.useRef(false);
    function handleChange(ev) {
      let next = ev.target.value;
      if (props.appendGlitch && !glitchUsed.current && next === '' && props.value !== '') {
        glitchUsed.current = true;
        held.current = props.value;
      } else if (held.current !== null && next !== '') {
        next = held.current + next;
        held.current = null;
      }
      props.onChange(next);
    }
    return e(M.TextField, {
      label: props.label,
      value: props.value,
      onChange: handleChange,
      onBlur: props.onBlur,
      multiline: !!props.multiline,
      minRows: props.multiline ? 2 : undefined,
      fullWidth: true,
      margin: 'dense',
      size: 'small',
      error: !!props.error,
      helperText: props.error || props.helperText,
      FormHelperTextProps: props.error ? { role: 'alert' } : undefined,
      inputProps: { id: props.id, name: props.name, placeholder: props.placeholder },
      InputLabelProps: props.id ? { htmlFor: props.id } : undefined,
    });
  };

  // Validation messages as the portal shows them: MUI helper text, marked as an alert.
  KSim.ErrorText = function ErrorText(props) {
    if (!props.text) return null;
    return e(M.FormHelperText, { error: true, role: 'alert' }, props.text);
  };

  // Forms that a dashboard card opens register here under a key ("referral", "one_to_one"):
  // a component taking {open, onClose, context}.
  KSim.registerForm = function (key, component) {
    KSim.forms[key] = component;
  };

  KSim.trackingSheetUrl = function (ids) {
    return '/web/secure/referralTrackingSheet?countryId=' + encodeURIComponent(ids.country_id) +
      '&regionId=' + encodeURIComponent(ids.region_id) +
      '&chapterId=' + encodeURIComponent(ids.chapter_id);
  };

  KSim.Header = function Header(props) {
    const ctx = props.context;
    return e(M.AppBar, { position: 'static', color: 'default', elevation: 1 },
      e(M.Toolbar, { className: 'topbar' },
        e(M.Typography, { variant: 'h6', className: 'brand' }, 'BNI Connect Global'),
        e(M.Link, { href: '/web/dashboard', className: 'nav-link' }, '工作台'),
        e(M.Link, { href: KSim.trackingSheetUrl(ctx.chapter_ids), className: 'nav-link' }, '引薦追蹤表'),
        e('span', { className: 'grow' }),
        // Look-alikes of the chapter text and the name button come first, as on the portal.
        e(M.Typography, { variant: 'body2', className: 'region-name' }, '區域 - Region 2'),
        e(M.Typography, { variant: 'body2', className: 'chapter-name' }, ctx.member.chapter),
        e(M.Button, { color: 'inherit', className: 'weekly-report' }, 'Weekly Report'),
        e(M.Button, { color: 'inherit', className: 'help-link' }, '點擊查看說明 (Help)'),
        e(M.Button, { color: 'inherit', className: 'member-name' }, ctx.member.name)));
  };

  // Renders the page component once the context is in.
  // The portal's buttons keep their text as written (MUI would upper-case Latin letters).
  const theme = M.createTheme({ typography: { button: { textTransform: 'none' } } });
  KSim.mount = function (Page) {
    const root = ReactDOM.createRoot(document.getElementById('root'));
    KSim.context().then((context) =>
      root.render(e(M.ThemeProvider, { theme: theme }, e(Page, { context: context }))));
  };
})();
