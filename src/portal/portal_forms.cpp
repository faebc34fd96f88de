// Form-filling primitives of PortalBot: named fields, dates, check boxes, dialog buttons,
// MUI Select drop-downs and dashboard card openers. Every value put in is read back.
#include <algorithm>
#include <set>
#include <sstream>

#include "core/logging.h"
#include "portal/portal_bot.h"
#include "webdriver/errors.h"
#include "webdriver/keys.h"

namespace kestrano::portal {

using nlohmann::json;
namespace wd = webdriver;

namespace {

constexpr const char* kComboboxXPath =
    "//div[@role='combobox' and contains(@class, 'MuiSelect-select')]";
constexpr const char* kListboxXPath = "//ul[@role='listbox']";
constexpr const char* kOptionXPath = "//ul[@role='listbox']//li[@role='option']";

// Elements inside `card` whose own text (their direct text nodes), whitespace-normalised, is
// one of the opener labels.
constexpr const char* kCardOpeners = R"JS(
const card = arguments[0], labels = arguments[1];
const own = (el) => Array.from(el.childNodes).filter(n => n.nodeType === Node.TEXT_NODE)
    .map(n => n.textContent).join('').replace(/\s+/g, ' ').trim();
return Array.from(card.querySelectorAll('*')).filter(el => labels.includes(own(el)));
)JS";

// Scrolls the element to the viewport's centre; true when nothing covers its centre point.
constexpr const char* kUnobscured = R"JS(
const el = arguments[0];
el.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
const r = el.getBoundingClientRect();
if (!(r.width > 0 && r.height > 0)) return false;
const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return !!top && (top === el || el.contains(top));
)JS";

// Writes through the prototype's value setter because React puts its own setter on the element to
// track the value; going through that one would make the input event look like no change. The
// field is emptied and announced first, so the new text counts as a change even when it equals the
// old. A plain Event is the fallback when the InputEvent constructor throws.
constexpr const char* kDateWrite = R"JS(
const el = arguments[0], v = arguments[1];
const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
const desc = Object.getOwnPropertyDescriptor(proto, 'value');
const put = (x) => { if (desc && desc.set) { desc.set.call(el, x); } else { el.value = x; } };
el.focus();
put('');
el.dispatchEvent(new Event('input', {bubbles: true}));
put(v);
let ev;
try {
  ev = new InputEvent('input', {bubbles: true, inputType: 'insertReplacementText', data: v});
} catch (e) {
  ev = new Event('input', {bubbles: true});
}
el.dispatchEvent(ev);
el.dispatchEvent(new Event('change', {bubbles: true}));
el.blur();
)JS";

std::string trim_copy(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// First non-empty trimmed line, without a trailing ":" or "：".
std::string card_title(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = trim_copy(line);
    if (line.empty()) continue;
    // The ASCII colon is tried first, then the full-width one, each once. The trim afterwards
    // removes a space that stood before the colon, so "Title :" gives "Title".
    for (const std::string colon : {":", "："})
      if (line.size() >= colon.size() &&
          line.compare(line.size() - colon.size(), colon.size(), colon) == 0)
        line.erase(line.size() - colon.size());
    return trim_copy(line);
  }
  return {};
}

// A step failed; the message goes to the log.
struct StepFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

// Three answers: nothing when the page has no cards at all, false when there is no single opener
// to press or it could not be pressed in time, true once it was clicked. The first candidate()
// check does not wait, so the wanted card must already be on the page; the timeout covers only an
// opener that is covered or still moving. last_submit_reason is set only for that timeout.
std::optional<bool> PortalBot::_open_dashboard_card(const std::vector<std::string>& titles,
                                                    double timeout_s) {
  if (driver->find_all(By::css(".MuiCard-root")).empty()) return std::nullopt;
  const std::set<std::string> wanted(titles.begin(), titles.end());
  auto candidate = [&]() -> std::optional<Element> {
    std::vector<Element> found;
    for (const auto& card : driver->find_all(By::css(".MuiCard-root"))) {
      if (!_safe_is_displayed(card) || !wanted.count(card_title(card.text()))) continue;
      for (const auto& e : driver->elements_from(
               driver->execute(kCardOpeners, {card.ref(), json::array({"提交", "Submit"})})))
        if (_safe_is_displayed(e) && e.is_enabled()) found.push_back(e);
    }
    // Openers are gathered over all wanted cards, and anything but exactly one is refused: two
    // matching cards with one button each give two, and neither is pressed.
    if (found.size() != 1) return std::nullopt;
    return found.front();
  };
  if (!candidate()) return false;
  bool clicked = false;
  try {
    clicked = pace().poll(timeout_s, 0.2, [&] {
      try {
        // The opener is looked up afresh on each look, because a page that redraws its cards makes
        // earlier element references stale.
        auto c = candidate();
        // The hit test comes before the click, so an overlay over the button costs another look
        // and does not receive the click.
        if (!c || !driver->execute(kUnobscured, json::array({c->ref()})).get<bool>()) return false;
        c->click();
        return true;
      } catch (const wd::ElementClickInterceptedError&) {
      } catch (const wd::ElementNotInteractableError&) {
      } catch (const wd::StaleElementReferenceError&) {
      }
      return false;
    });
  } catch (const wd::StaleElementReferenceError&) {
  }
  if (clicked) return true;
  last_submit_reason = "儀表板按鈕仍被遮住或頁面尚未穩定，尚未開啟填單表單";
  logger->warn("{}", last_submit_reason);
  return false;
}

std::optional<Element> PortalBot::_first_visible_named(const std::string& tag,
                                                       const std::string& name) {
  // A name can match hidden copies of a form as well, so the first displayed match is taken and
  // not simply the first.
  for (const auto& e :
       driver->find_all(By::xpath("//" + tag + "[@name=" + _xpath_literal(name) + "]")))
    if (_safe_is_displayed(e)) return e;
  return std::nullopt;
}

bool PortalBot::_fill_named(const std::string& tag, const std::string& name, const json& value) {
  const std::string label = tag + "[name=" + name + "]";
  try {
    auto field = _first_visible_named(tag, name);
    // Thrown so that a missing field takes the same path as a driver error: one warning with the
    // label, then false.
    if (!field) throw StepFailure("找不到可見欄位");
    return _replace_element_value(*field, value, label);
  } catch (const std::exception& e) {
    logger->warn("填 {} 失敗: {}", label, e.what());
    return false;
  }
}

bool PortalBot::_replace_date_element_value(const Element& element, const std::string& date_text,
                                            const std::string& field_label) {
  const std::string date = trim_copy(date_text);
  const auto date_length = logging::length_of(date);
  // Comparing the date with itself is the validity test: text that does not read as a date fails
  // to match even itself, and nothing is typed.
  if (!_date_field_matches(date, date)) {
    // The value itself stays out of the log; its length tells enough to find the caller.
    logger->error("{} 不是有效的 DD/MM/YYYY：(長度 {})", field_label, date_length);
    return false;
  }
  try {
    driver->execute(kDateWrite, {element.ref(), date});
    // Gives the page time to reformat or reject the text before it is read back; a read at once
    // could approve a value that is about to change.
    pace().sleep(0.25);
    std::string actual = element.property_text("value");
    if (_date_field_matches(date, actual)) {
      logger->info("{} 已填入：(長度 {})", field_label, logging::length_of(actual));
      return true;
    }
    logger->warn("{} 完整值寫入後讀回長度 {}，改用鍵盤輸入", field_label,
                 logging::length_of(actual));
  } catch (const std::exception& e) {
    logger->warn("{} 完整值寫入失敗，改用鍵盤輸入: {}", field_label, e.what());
  }
  std::string digits;
  for (char c : date)
    if (c >= '0' && c <= '9') digits += c;
  // The keyboard attempts go from the full text to the bare digits, "05/03/2025" and then
  // "05032025", the second for a field that puts in the separators itself. The first attempt that
  // reads back as the same date ends the loop.
  for (const std::string& typed : {date, digits}) {
    try {
      element.click();
      // Select-all and Backspace clear what an earlier attempt left, and Tab leaves the field so
      // that its blur handling runs before the read-back.
      element.send_keys(select_all_chord() + wd::keys::BACKSPACE + typed + wd::keys::TAB);
      pace().sleep(0.25);
      std::string actual = element.property_text("value");
      if (_date_field_matches(date, actual)) return true;
      logger->warn("{} 鍵盤輸入長度 {} 後讀回長度 {}", field_label, logging::length_of(typed),
                   logging::length_of(actual));
    } catch (const std::exception& e) {
      logger->warn("{} 鍵盤輸入失敗: {}", field_label, e.what());
    }
  }
  return false;
}

// Goes through all the fields before answering, so the message names each mismatch at once. A
// field that is not visible or cannot be read counts as a mismatch, which keeps a doubtful form
// from being reported as ready.
std::pair<bool, std::string> PortalBot::_verify_named_values(const std::vector<NamedValue>& fields,
                                                             const std::string& form_label) {
  std::vector<std::string> mismatched;
  for (const auto& f : fields) {
    try {
      auto field = _first_visible_named(f.tag, f.name);
      if (!field || field->property_text("value") != value_text(f.expected))
        mismatched.push_back(f.name);
    } catch (const std::exception&) {
      mismatched.push_back(f.name);
    }
  }
  if (mismatched.empty()) return {true, ""};
  std::string message = form_label + "送出前欄位內容被改動或未正確清空：";
  for (std::size_t i = 0; i < mismatched.size(); ++i) message += (i ? "、" : "") + mismatched[i];
  return {false, message};
}

bool PortalBot::_set_named_checkbox(const std::string& name, bool checked) {
  try {
    Element box =
        driver->find(By::xpath("//input[@type='checkbox' and @name=" + _xpath_literal(name) + "]"));
    // A click toggles the box, so it is made only when the state differs. The state is then read
    // again, because the page may refuse the change.
    if (box.is_selected() != checked) _click_element(box);
    return box.is_selected() == checked;
  } catch (const std::exception& e) {
    logger->warn("設 checkbox[{}]={} 失敗: {}", name, checked, e.what());
    return false;
  }
}

std::optional<Element> PortalBot::_click_visible(const Locators& locators) {
  auto element = _find_first(locators);
  if (!element) return std::nullopt;
  _click_element(*element);
  return element;
}

bool PortalBot::_click_radio(const std::string& name, const std::string& value) {
  auto radios =
      driver->find_all(By::xpath("//input[@type='radio' and @name=" + _xpath_literal(name) +
                                 " and @value=" + _xpath_literal(value) + "]"));
  if (radios.empty()) return false;
  // A displayed radio is preferred. Styled radios often hide the native input, so when none is
  // displayed the first match is clicked anyway, and the selected state read afterwards decides
  // the result.
  auto chosen = std::find_if(radios.begin(), radios.end(),
                             [&](const Element& e) { return _safe_is_displayed(e); });
  const Element radio = chosen != radios.end() ? *chosen : radios.front();
  _click_element(radio);
  return radio.is_selected();
}

bool PortalBot::_click_modal_button_by_text(const std::string& text) {
  const std::string lit = _xpath_literal(text);
  // The button's whole text must equal the label once white space is collapsed, so a longer
  // caption containing it does not match. True means that the click was made, not that the dialog
  // reacted.
  auto clicked = _click_visible({By::xpath("//button[normalize-space(.)=" + lit + "]"),
                                 By::xpath("//input[@type='submit' and @value=" + lit + "]")});
  if (!clicked) return false;
  logger->info("已點擊 modal 按鈕:『{}』", text);
  return true;
}

// The index counts displayed drop-downs only, from 0: with three on the page and the first hidden,
// index 0 is the second one. It shifts when a drop-down appears or disappears.
std::optional<Element> PortalBot::_mui_combobox(std::size_t index) {
  std::vector<Element> visible;
  for (const auto& e : driver->find_all(By::xpath(kComboboxXPath)))
    if (_safe_is_displayed(e)) visible.push_back(e);
  if (index >= visible.size()) return std::nullopt;
  return visible[index];
}

// Opens the list, picks the one option that fits the wanted name, and waits until the closed field
// shows it. A name that fits several options is refused, because choosing the wrong member would
// go unnoticed later.
bool PortalBot::_select_in_mui(const Element& combobox, const std::string& wanted) {
  _click_element(combobox);
  const Pace p = pace();
  bool open = p.poll(5, 0.1, [&] {
    for (const auto& list : driver->find_all(By::xpath(kListboxXPath)))
      if (_safe_is_displayed(list)) return true;
    return false;
  });
  // No list appeared, so there is nothing to close with Escape.
  if (!open) return false;
  try {
    const std::string want = _normalize_member_match_text(wanted);
    // An empty name would be found inside every option's text, and a list of one would then be
    // chosen by accident.
    if (want.empty()) throw StepFailure("會員名稱不可空白");
    std::vector<std::pair<Element, std::string>> exact, partial;
    for (const auto& option : driver->find_all(By::xpath(kOptionXPath))) {
      if (!_safe_is_displayed(option) || !option.is_enabled()) continue;
      std::string text = _normalize_member_match_text(option.text());
      if (text == want)
        exact.emplace_back(option, text);
      else if (text.find(want) != std::string::npos)
        partial.emplace_back(option, text);
    }
    // Partial matches count only when there is no exact one. With options "ann" and "ann lee",
    // "ann" picks the first although both contain it, while "an" fits two partially and fails.
    const auto& matches = exact.empty() ? partial : exact;
    if (matches.size() != 1)
      throw StepFailure("無法唯一核對會員，符合 " + std::to_string(matches.size()) + " 筆");
    // The text is kept because the option itself may be gone once the list closes. After a partial
    // match, the field must show this full text, not the wanted one.
    const std::string chosen = matches.front().second;
    _click_element(matches.front().first);
    // The field may update a moment after the click, so a driver error while reading it counts as
    // not yet shown.
    bool shown = p.poll(5, 0.1, [&] {
      try {
        return _normalize_member_match_text(combobox.text()) == chosen;
      } catch (const wd::WebDriverError&) {
        return false;
      }
    });
    if (!shown) throw StepFailure("選項點擊後欄位未顯示所選會員");
    return true;
  } catch (const std::exception& e) {
    logger->warn("選擇會員失敗：{}", e.what());
    try {
      // Closes a list that may still be open and would cover the rest of the form. If this fails
      // too, the result is still false.
      combobox.send_keys(wd::keys::ESCAPE);
    } catch (const wd::WebDriverError&) {
    }
    return false;
  }
}

}  // namespace kestrano::portal
