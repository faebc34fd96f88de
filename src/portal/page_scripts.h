#pragma once
// Page-script pieces shared by the session's lookups and the thank-you forms.

namespace kestrano::portal {

// Defines shown(e) and byId(doc, id). shown is close to WebDriver's "displayed" (laid out, not
// hidden, not fully transparent), judged in the page so that a lookup costs one command
// instead of a find plus one test per element (the portal keeps hidden templates beside its
// forms, so most ids match twice).
inline constexpr const char* SHOWN_SCRIPT = R"JS(
const shown = (e) => {
  if (!e || !e.getClientRects().length) return false;
  const view = e.ownerDocument.defaultView;
  if (['hidden', 'collapse'].includes(view.getComputedStyle(e).visibility)) return false;
  for (let n = e; n && n.nodeType === 1; n = n.parentElement)
    if (view.getComputedStyle(n).opacity === '0') return false;
  return true;
};
const byId = (doc, id) => Array.from(doc.querySelectorAll('#' + CSS.escape(id)));
)JS";

}  // namespace kestrano::portal
