// Pieces the referral and one-to-one forms share: member drop-downs, the hidden copy the portal
// keeps in the page, the loading overlay after "提交並新建" and the record submit.
(function () {
  'use strict';
  const e = KSim.e;
  const M = MaterialUI;

  function shuffled(list) {
    const out = list.slice();
    for (let i = out.length - 1; i > 0; i--) {
      const j = Math.floor(Math.random() * (i + 1));
      [out[i], out[j]] = [out[j], out[i]];
    }
    return out;
  }

  // An MUI Select of members {id, name}. The value is the member id, which MUI keeps in the
  // hidden input right after the combobox. With `shuffle` every opening shows a new order;
  // a `fixedFirst` option (the empty "-1" entry) stays on top.
  KSim.MemberSelect = function MemberSelect(props) {
    const [order, setOrder] = React.useState(props.options);
    React.useEffect(() => setOrder(props.options), [props.options]);
    function onOpen() {
      if (!props.shuffle) return;
      const fixed = props.options.filter((o) => o.id === props.fixedFirst);
      setOrder(fixed.concat(shuffled(props.options.filter((o) => o.id !== props.fixedFirst))));
    }
    return e(M.FormControl, { fullWidth: true, margin: 'dense', size: 'small', error: !!props.error },
      e(M.InputLabel, { id: props.id + '-label' }, props.label),
      e(M.Select, {
        labelId: props.id + '-label', id: props.id, label: props.label, name: props.name,
        value: props.value, onOpen: onOpen, onChange: (ev) => props.onChange(ev.target.value),
      }, order.map((o) => e(M.MenuItem, { key: o.id, value: o.id }, o.name))),
      e(KSim.ErrorText, { text: props.error }));
  };

  // The copy of a form that the portal keeps hidden ahead of the live one, same names and
  // drop-downs. Radios and check boxes stay out: MUI never shows their inputs, so a client
  // has to take them in document order and would land on the copy.
  KSim.HiddenCopy = function HiddenCopy(props) {
    return e('div', { className: 'modal-template', id: props.id, 'aria-hidden': 'true' }, props.children);
  };

  // The portal's "saving" veil over everything, dialogs included.
  KSim.LoadingOverlay = function LoadingOverlay(props) {
    if (!props.shown) return null;
    return e('div', { className: 'page-overlay', id: 'loadingOverlay' }, '資料同步中，請稍候…');
  };

  // Shows the overlay for `seconds` each time show() is called.
  KSim.useOverlay = function useOverlay(seconds) {
    const [shown, setShown] = React.useState(false);
    const timer = React.useRef(null);
    React.useEffect(() => () => clearTimeout(timer.current), []);
    function show() {
      if (!(seconds > 0)) return;
      setShown(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setShown(false), seconds * 1000);
    }
    return [shown, show];
  };

  // Posts a referral or one-to-one record. Answers {ok, keep_open} or {ok: false, error,
  // errors}; a lost session has already sent the browser to the sign-in page.
  KSim.submitRecord = function (kind, body) {
    return KSim.api('/web/api/records/' + kind, body);
  };

  // The form's state with the member-drop fault: the first typing after a member was chosen
  // clears that member, once per opening of the form.
  KSim.useFormValues = function useFormValues(initial, memberKey, emptyMember, dropOnFill) {
    const [values, setValues] = React.useState(initial);
    const dropped = React.useRef(false);
    function set(key) {
      return (value) => setValues((old) => ({ ...old, [key]: value }));
    }
    function typed(key) {
      return (value) => setValues((old) => {
        const next = { ...old, [key]: value };
        if (dropOnFill && !dropped.current && old[memberKey] !== emptyMember) {
          dropped.current = true;
          next[memberKey] = emptyMember;
        }
        return next;
      });
    }
    return { values: values, setValues: setValues, set: set, typed: typed };
  };

  // What a record dialog does around its own fields: the portal's checks and the submit, the
  // member a cross-chapter pick adds to the list, the search dialog and the overlay. `spec`:
  // kind ("referral" / "one_to_one"), empty() (fresh values), missing(values) ({field:
  // message}), record(values) (the body sent).
  KSim.useRecordDialog = function useRecordDialog(spec, switches, onClose) {
    const initial = spec.empty();
    const form = KSim.useFormValues(initial, 'member', initial.member, switches.member_drops_on_fill);
    const [extra, setExtra] = React.useState(null);
    const [errors, setErrors] = React.useState({});
    const [error, setError] = React.useState('');
    const [busy, setBusy] = React.useState(false);
    const [searching, setSearching] = React.useState(false);
    const [overlay, showOverlay] = KSim.useOverlay(switches.overlay_seconds);

    async function submit(andNew) {
      if (busy) return;
      const wrong = spec.missing(form.values);
      setErrors(wrong);
      setError('');
      if (Object.keys(wrong).length) return;
      setBusy(true);
      const answer = await KSim.submitRecord(spec.kind, spec.record(form.values));
      setBusy(false);
      if (!answer.ok) {
        setErrors(answer.errors || {});
        return setError(answer.errors ? '' : answer.error || '送出失敗');
      }
      if (answer.keep_open) return;
      if (!andNew) return onClose();
      form.setValues(spec.empty());
      setExtra(null);
      showOverlay();
    }

    function pick(row, rows) {
      const option = KSim.pickedOption(row, rows, switches);
      setExtra(option);
      form.set('member')(option.id);
      setSearching(false);
    }

    return {
      form: form, extra: extra, errors: errors, error: error, busy: busy, submit: submit,
      pick: pick, searching: searching, overlay: overlay,
      openSearch: () => KSim.sleep(switches.slow_form_ms).then(() => setSearching(true)),
      closeSearch: () => setSearching(false),
    };
  };

  // The dialog around a form's fields (the children): title, error line, buttons, the search
  // dialog and the overlay. `dialog` is what useRecordDialog answered.
  KSim.RecordDialog = function RecordDialog(props) {
    const d = props.dialog;
    return e(React.Fragment, null,
      e(M.Dialog, { open: true, onClose: props.onClose, disableEnforceFocus: true, fullWidth: true, maxWidth: 'sm' },
        e(M.DialogTitle, null, props.title),
        e(M.DialogContent, null, ...React.Children.toArray(props.children), e(KSim.ErrorText, { text: d.error })),
        e(KSim.FormButtons, { onSearch: d.openSearch, onClose: props.onClose, onSubmit: d.submit, busy: d.busy })),
      d.searching ? e(KSim.CrossSearchDialog, { switches: props.switches, onClose: d.closeSearch, onPick: d.pick }) : null,
      e(KSim.LoadingOverlay, { shown: d.overlay }));
  };

  KSim.FormButtons = function FormButtons(props) {
    return e(M.DialogActions, null,
      e(M.Button, { name: 'showHideSearch', variant: 'outlined', onClick: props.onSearch }, '跨分會查找'),
      e('span', { className: 'grow' }),
      e(M.Button, { onClick: props.onClose }, '關閉'),
      e(M.Button, { onClick: () => props.onSubmit(true), disabled: props.busy }, '提交並新建'),
      e(M.Button, { variant: 'contained', onClick: () => props.onSubmit(false), disabled: props.busy }, '提交'));
  };
})();
