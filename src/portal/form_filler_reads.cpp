// Pure reads of the form primitives, one page script each.
#include "portal/form_filler_reads.h"

#include "portal/page_scripts.h"

namespace kestrano::portal::form_reads {

using nlohmann::json;

namespace {

// What WebDriver calls enabled: only form controls can be disabled.
constexpr const char* kEnabled = "const enabled = (e) => e.disabled !== true;\n";
// The class is tested as a substring because the attribute can carry other class names beside this
// one, and an equality test would then fail.
constexpr const char* kComboboxes = "div[role='combobox'][class*='MuiSelect-select']";
constexpr const char* kOptions = "ul[role='listbox'] li[role='option']";

// Puts the helper definitions ahead of the body, since the bodies call shown and enabled as plain
// functions. Each reader keeps the result in a function-local static, so the text is joined once,
// at its first call.
std::string script(const char* body) {
  return std::string(SHOWN_SCRIPT) + kEnabled + body;
}

constexpr const char* kFirstNamed = R"JS(
return Array.from(document.getElementsByTagName(arguments[0]))
  .find((e) => e.getAttribute('name') === arguments[1] && shown(e)) || null;
)JS";

// Null and '' mean different things here: null says that no visible element has the name, '' that
// one was found but holds nothing. For two fields of which only the first is on screen with "x" in
// it, the answer is ["x", null].
constexpr const char* kNamedValues = R"JS(
return arguments[0].map(([tag, name]) => {
  const e = Array.from(document.getElementsByTagName(tag))
    .find((x) => x.getAttribute('name') === name && shown(x));
  return e ? String(e.value == null ? '' : e.value) : null;
});
)JS";

constexpr const char* kVisible = R"JS(
return Array.from(document.querySelectorAll(arguments[0])).filter(shown);
)JS";

constexpr const char* kListShown = R"JS(
return Array.from(document.querySelectorAll("ul[role='listbox']")).some(shown);
)JS";

// A list fading out is transparent but its page-wide backdrop still takes every click.
constexpr const char* kListPresent = R"JS(
return Array.from(document.querySelectorAll("ul[role='listbox']")).some((e) =>
  e.getClientRects().length > 0 && !['hidden', 'collapse'].includes(getComputedStyle(e).visibility));
)JS";

// Null while an open list still grows into place: a point taken from an option then is not
// where the option ends up, and a click there lands on its neighbour. A fade alone moves
// nothing.
constexpr const char* kVisibleOptions = R"JS(
const moves = (a) => a.playState === 'running' && a.transitionProperty !== 'opacity';
const moving = (e) => {
  for (let n = e; n && n.nodeType === 1; n = n.parentElement)
    if (n.getAnimations && n.getAnimations().some(moves)) return true;
  return false;
};
const options = Array.from(document.querySelectorAll(arguments[0])).filter((o) => shown(o));
if (options.some((o) => moving(o.closest("ul[role='listbox']") || o))) return null;
return options.filter(enabled).map((o) => [o, o.innerText || '']);
)JS";

}  // namespace

// Tag and name travel as script arguments rather than being spliced into the text, so a name with
// quotes or brackets needs no escaping.
std::optional<Element> first_visible_named(Session& session, const std::string& tag,
                                           const std::string& name) {
  static const std::string text = script(kFirstNamed);
  return session.driver()->execute_element(text, json::array({tag, name}));
}

std::vector<std::optional<std::string>> named_values(Session& session,
                                                     const std::vector<NamedField>& fields) {
  json pairs = json::array();
  for (const auto& f : fields) pairs.push_back(json::array({f.tag, f.name}));
  static const std::string text = script(kNamedValues);
  // The pair list is wrapped in one more array because the outer one is the argument list: the
  // script must find all pairs in arguments[0].
  const json answer = session.driver()->execute(text, json::array({pairs}));
  std::vector<std::optional<std::string>> values(fields.size());
  if (!answer.is_array()) return values;
  // Answers are matched to fields by position. Bounding by both sizes keeps the result as long as
  // `fields`, and an entry that is short, null or not a string stays nullopt.
  for (std::size_t i = 0; i < values.size() && i < answer.size(); ++i)
    if (answer[i].is_string()) values[i] = answer[i].get<std::string>();
  return values;
}

// Disabled comboboxes are kept, so they count in the positions of the result while hidden ones do
// not.
std::vector<Element> visible_comboboxes(Session& session) {
  static const std::string text = script(kVisible);
  return session.driver()->elements_from(
      session.driver()->execute(text, json::array({kComboboxes})));
}

bool option_list_shown(Session& session) {
  static const std::string text = script(kListShown);
  const json shown = session.driver()->execute(text);
  return shown.is_boolean() && shown.get<bool>();
}

// Looks at layout boxes and visibility but not at opacity, so a list at opacity 0 still counts as
// present. An answer that is not a boolean reads as false.
bool option_list_present(Session& session) {
  static const std::string text = script(kListPresent);
  const json present = session.driver()->execute(text);
  return present.is_boolean() && present.get<bool>();
}

// Nullopt and an empty vector must be kept apart: nullopt means ask again later, empty means that
// no enabled option is visible. The movement test runs before disabled options are dropped and
// climbs through every ancestor, so an animated container holds the list back too.
std::optional<std::vector<ListOption>> visible_options(Session& session) {
  static const std::string text = script(kVisibleOptions);
  const json answer = session.driver()->execute(text, json::array({kOptions}));
  if (!answer.is_array()) return std::nullopt;
  std::vector<ListOption> options;
  for (const auto& pair : answer) {
    // The size test has to come before pair[1] is read. Entries that fail are skipped, so the
    // result can be shorter than the list on the page.
    if (!pair.is_array() || pair.size() != 2 || !pair[1].is_string()) continue;
    if (auto element = session.driver()->element_from(pair[0]))
      options.push_back({*element, pair[1].get<std::string>()});
  }
  return options;
}

}  // namespace kestrano::portal::form_reads
