// Form-filling primitives: named fields, dates, check boxes, dialog buttons, MUI Select
// drop-downs and dashboard card openers. Every value put in is read back.
#include <algorithm>
#include <set>
#include <sstream>

#include "core/logging.h"
#include "core/text.h"
#include "portal/form_filler.h"
#include "portal/form_filler_reads.h"
#include "portal/form_text.h"
#include "portal/page_scripts.h"
#include "webdriver/errors.h"
#include "webdriver/keys.h"

namespace kestrano::portal {

using nlohmann::json;
namespace wd = webdriver;
using logging::length_of;

namespace {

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

// First non-empty trimmed line, without a trailing ":" or "：".
std::string card_title(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = core::text::trim(line);
    if (line.empty()) continue;
    for (const std::string colon : {":", "："})
      if (line.size() >= colon.size() &&
          line.compare(line.size() - colon.size(), colon.size(), colon) == 0)
        line.erase(line.size() - colon.size());
    return core::text::trim(line);
  }
  return {};
}

// Clears through the prototype's value setter so React takes the change into its state.
constexpr const char* kScriptReset = R"JS(
const el = arguments[0];
const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
const desc = Object.getOwnPropertyDescriptor(proto, 'value');
if (desc && desc.set) { desc.set.call(el, ''); } else { el.value = ''; }
el.dispatchEvent(new Event('input', { bubbles: true }));
el.dispatchEvent(new Event('change', { bubbles: true }));
)JS";

constexpr const char* kValueAfterQueuedTasks = R"JS(
const [el, done] = arguments;
setTimeout(() => done({value: el.value, focused: el.ownerDocument.activeElement === el}), 0);
)JS";

// A clearing step that may fail on some fields: the read-back that follows judges the result.
template <typename F>
void ignoring_errors(F&& step) {
  try {
    step();
  } catch (const wd::WebDriverError&) {
    // the next clearing step or the read-back decides
  }
}

// A step failed; the message goes to the log.
struct StepFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

std::optional<Element> FormFiller::card_opener(const std::vector<std::string>& titles) {
  auto& driver = *session_.driver();
  const std::set<std::string> wanted(titles.begin(), titles.end());
  std::vector<Element> found;
  for (const auto& card : driver.find_all(By::css(".MuiCard-root"))) {
    if (!session_.safe_is_displayed(card) || !wanted.count(card_title(card.text()))) continue;
    for (const auto& e : driver.elements_from(
             driver.execute(kCardOpeners, {card.ref(), json::array({"提交", "Submit"})})))
      if (session_.safe_is_displayed(e) && e.is_enabled()) found.push_back(e);
  }
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

std::optional<Outcome> FormFiller::open_dashboard_card(const std::vector<std::string>& titles,
                                                       double timeout_s) {
  auto& driver = *session_.driver();
  if (driver.find_all(By::css(".MuiCard-root")).empty()) return std::nullopt;
  const char* covered = "儀表板按鈕仍被遮住或頁面尚未穩定，尚未開啟填單表單";
  if (!card_opener(titles)) return Outcome::failure(covered);
  bool clicked = false;
  try {
    clicked = session_.pace().poll(timeout_s, 0.2, [&] {
      try {
        auto c = card_opener(titles);
        if (!c || !driver.execute(kUnobscured, json::array({c->ref()})).get<bool>()) return false;
        session_.input().click(*c);
        return true;
      } catch (const wd::ElementClickInterceptedError&) {
        // covered at the moment of the click: the next look tries again
      } catch (const wd::ElementNotInteractableError&) {
        // not clickable yet: the next look tries again
      } catch (const wd::StaleElementReferenceError&) {
        // the card redrew: the next look finds it again
      }
      return false;
    });
  } catch (const wd::StaleElementReferenceError& e) {
    session_.logger()->debug("dashboard card went stale while waiting: {}", e.what());
  }
  if (clicked) return Outcome::success();
  session_.logger()->warn("{}", covered);
  return Outcome::failure(covered);
}

bool FormFiller::fill_named(const std::string& tag, const std::string& name, const json& value) {
  const std::string label = tag + "[name=" + name + "]";
  try {
    auto field = form_reads::first_visible_named(session_, tag, name);
    if (!field) throw StepFailure("找不到可見欄位");
    return replace_element_value(*field, value, label);
  } catch (const std::exception& e) {
    session_.logger()->warn("填 {} 失敗: {}", label, e.what());
    return false;
  }
}

bool FormFiller::replace_date_element_value(const Element& element, const std::string& date_text,
                                            const std::string& field_label) {
  const std::string date = core::text::trim(date_text);
  const auto date_length = logging::length_of(date);
  if (!date_field_matches(date, date)) {
    // The value itself stays out of the log; its length tells enough to find the caller.
    session_.logger()->error("{} 不是有效的 DD/MM/YYYY：(長度 {})", field_label, date_length);
    return false;
  }
  try {
    session_.driver()->execute(kDateWrite, {element.ref(), date});
    session_.pace().sleep(0.25);
    std::string actual = element.property_text("value");
    if (date_field_matches(date, actual)) {
      session_.logger()->info("{} 已填入：(長度 {})", field_label, logging::length_of(actual));
      return true;
    }
    session_.logger()->warn("{} 完整值寫入後讀回長度 {}，改用鍵盤輸入", field_label,
                            logging::length_of(actual));
  } catch (const std::exception& e) {
    session_.logger()->warn("{} 完整值寫入失敗，改用鍵盤輸入: {}", field_label, e.what());
  }
  std::string digits;
  for (char c : date)
    if (c >= '0' && c <= '9') digits += c;
  for (const std::string& typed : {date, digits}) {
    try {
      wd::Input input = session_.input();
      click_or_focus(input, element);
      input.clear_by_keys(element);
      input.type(element, typed);
      input.press(element, wd::Key::tab);
      session_.pace().sleep(0.25);
      std::string actual = element.property_text("value");
      if (date_field_matches(date, actual)) return true;
      session_.logger()->warn("{} 鍵盤輸入長度 {} 後讀回長度 {}", field_label,
                              logging::length_of(typed), logging::length_of(actual));
    } catch (const std::exception& e) {
      session_.logger()->warn("{} 鍵盤輸入失敗: {}", field_label, e.what());
    }
  }
  return false;
}

Outcome FormFiller::verify_named_values(const std::vector<NamedValue>& fields,
                                        const std::string& form_label) {
  std::vector<form_reads::NamedField> named;
  for (const auto& f : fields) named.push_back({f.tag, f.name});
  std::vector<std::optional<std::string>> values(fields.size());
  try {
    values = form_reads::named_values(session_, named);
  } catch (const std::exception& e) {
    // Nothing read is nothing verified: every field counts as changed.
    session_.logger()->debug("reading the form's values failed: {}", e.what());
  }
  std::vector<std::string> mismatched;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!values[i] || *values[i] != value_text(fields[i].expected))
      mismatched.push_back(fields[i].name);
  if (mismatched.empty()) return Outcome::success();
  std::string message = form_label + "送出前欄位內容被改動或未正確清空：";
  for (std::size_t i = 0; i < mismatched.size(); ++i) message += (i ? "、" : "") + mismatched[i];
  return Outcome::failure(message);
}

bool FormFiller::set_named_checkbox(const std::string& name, bool checked) {
  try {
    Element box = session_.driver()->find(
        By::xpath("//input[@type='checkbox' and @name=" + xpath_literal(name) + "]"));
    if (box.is_selected() != checked) click_element(box);
    return box.is_selected() == checked;
  } catch (const std::exception& e) {
    session_.logger()->warn("設 checkbox[{}]={} 失敗: {}", name, checked, e.what());
    return false;
  }
}

std::optional<Element> FormFiller::click_visible(const Locators& locators) {
  auto element = session_.find_first(locators);
  if (!element) return std::nullopt;
  click_element(*element);
  return element;
}

bool FormFiller::click_radio(const std::string& name, const std::string& value) {
  // The first shown match, else the first (MUI radios are transparent), found in one command.
  const auto radio = session_.driver()->execute_element(std::string(SHOWN_SCRIPT) + R"JS(
const radios = Array.from(document.querySelectorAll("input[type='radio']")).filter(
  (e) => e.getAttribute('name') === arguments[0] && e.getAttribute('value') === arguments[1]);
return radios.find(shown) || radios[0] || null;
)JS",
                                                        json::array({name, value}));
  if (!radio) return false;
  click_element(*radio);
  return radio->is_selected();
}

bool FormFiller::click_modal_button_by_text(const std::string& text) {
  const std::string lit = xpath_literal(text);
  auto clicked = click_visible({By::xpath("//button[normalize-space(.)=" + lit + "]"),
                                By::xpath("//input[@type='submit' and @value=" + lit + "]")});
  if (!clicked) return false;
  session_.logger()->info("已點擊 modal 按鈕:『{}』", text);
  return true;
}

std::optional<Element> FormFiller::mui_combobox(std::size_t index) {
  const auto visible = form_reads::visible_comboboxes(session_);
  if (index >= visible.size()) return std::nullopt;
  return visible[index];
}

std::optional<std::vector<std::pair<Element, std::string>>> FormFiller::matching_options(
    const std::string& wanted) {
  const std::string want = normalize_member_match_text(wanted);
  const auto options = form_reads::visible_options(session_);
  if (!options) return std::nullopt;
  std::vector<std::pair<Element, std::string>> exact, partial;
  for (const auto& option : *options) {
    std::string text = normalize_member_match_text(option.text);
    if (text == want)
      exact.emplace_back(option.element, text);
    else if (whole_word_match(option.text, wanted))
      partial.emplace_back(option.element, text);
  }
  return exact.empty() ? partial : exact;
}

bool FormFiller::select_in_mui(const Element& combobox, const std::string& wanted) {
  const Pace p = session_.pace();
  auto list_shown = [&] { return form_reads::option_list_shown(session_); };
  // The list of an earlier choice covers the page while it closes; a click now would land on it.
  p.watch(1, [&] { return !form_reads::option_list_present(session_); });
  click_element(combobox);
  bool open = p.watch(5, list_shown);
  if (!open) return false;
  try {
    const std::string want = normalize_member_match_text(wanted);
    if (want.empty()) throw StepFailure("會員名稱不可空白");
    // A list still closing from the last choice goes stale under us: read the open one again.
    std::optional<std::size_t> count;
    std::string chosen;
    p.watch(5, [&] {
      try {
        count.reset();
        const auto matches = matching_options(wanted);
        if (!matches) return false;
        count = matches->size();
        if (matches->size() == 1) {
          click_element(matches->front().first);
          chosen = matches->front().second;
        }
        return true;
      } catch (const wd::StaleElementReferenceError&) {
        return false;
      }
    });
    if (!count || (*count == 1 && chosen.empty()))
      throw StepFailure("選項清單一直在重繪，無法點選");
    if (*count != 1) throw StepFailure("無法唯一核對會員，符合 " + std::to_string(*count) + " 筆");
    bool shown = p.watch(5, [&] {
      try {
        return normalize_member_match_text(combobox.text()) == chosen;
      } catch (const wd::WebDriverError&) {
        return false;
      }
    });
    if (!shown) throw StepFailure("選項點擊後欄位未顯示所選會員");
    return true;
  } catch (const std::exception& e) {
    session_.logger()->warn("選擇會員失敗：{}", e.what());
    try {
      session_.input().press(combobox, wd::Key::escape);
    } catch (const wd::WebDriverError& closing) {
      session_.logger()->debug("closing the member list failed: {}", closing.what());
    }
    return false;
  }
}

void FormFiller::click_element(const Element& element) {
  try {
    session_.input().click(element);
  } catch (const wd::ElementClickInterceptedError&) {
    session_.driver()->execute("arguments[0].click();", json::array({element.ref()}));
  } catch (const wd::ElementNotInteractableError&) {
    session_.driver()->execute("arguments[0].click();", json::array({element.ref()}));
  }
}

void FormFiller::click_or_focus(wd::Input& input, const Element& element) {
  try {
    input.click(element);
  } catch (const wd::WebDriverError&) {
    // A field's floating label may take the click: focus is all the keys need.
    session_.driver()->execute("arguments[0].focus();", json::array({element.ref()}));
  }
}

std::string FormFiller::clear_field(wd::Input& input, const Element& element, bool& focus_seen) {
  focus_seen = false;
  // An empty field has nothing to clear (the portal empties its form after each record):
  // the key chord and the resets would change nothing, so they are spared.
  bool empty = false;
  ignoring_errors([&] { empty = element.property_text("value").empty(); });
  if (empty) return {};
  ignoring_errors([&] { input.clear_by_keys(element); });
  // Trusted key events empty a field on their own; the heavier steps are kept for fields they
  // leave holding text.
  if (input.mode() == wd::InputMode::devtools) {
    // Read once the page has run what the key events queued, so a field that puts its text
    // back right after the input event is not taken for empty.
    const json left =
        session_.driver()->execute_async(kValueAfterQueuedTasks, json::array({element.ref()}));
    if (left.is_object() && left.value("value", std::string("x")).empty()) {
      focus_seen = left.value("focused", false);
      return {};
    }
  }
  ignoring_errors([&] { element.clear(); });
  ignoring_errors([&] { session_.driver()->execute(kScriptReset, json::array({element.ref()})); });
  return element.property_text("value");
}

bool FormFiller::replace_element_value(const Element& element, const json& value,
                                       const std::string& field_label, int attempts) {
  const std::string expected = value_text(value);
  const auto expected_length = length_of(expected);
  std::size_t actual_length = 0;
  std::string last_error;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      wd::Input input = session_.input();
      click_or_focus(input, element);
      bool focus_seen = false;
      std::string left = clear_field(input, element, focus_seen);
      actual_length = length_of(left).chars;
      if (!left.empty()) {
        session_.logger()->warn("{} 第 {} 次清空未生效，重新嘗試", field_label, attempt);
        continue;
      }
      if (!expected.empty()) input.type(element, expected, focus_seen);
      session_.pace().sleep(0.05);
      std::string actual = element.property_text("value");
      actual_length = length_of(actual).chars;
      if (actual == expected) return true;
      session_.logger()->warn("{} 第 {} 次輸入後讀回不一致（預期長度 {}，實際長度 {}），重新填寫",
                              field_label, attempt, expected_length, actual_length);
    } catch (const std::exception& e) {
      last_error = e.what();
    }
  }
  if (last_error.empty())
    session_.logger()->error("{} 無法穩定填入（預期長度 {}，實際長度 {}）", field_label,
                             expected_length, actual_length);
  else
    session_.logger()->error("{} 無法穩定填入（預期長度 {}，實際長度 {}）: {}", field_label,
                             expected_length, actual_length, last_error);
  return false;
}

}  // namespace kestrano::portal
