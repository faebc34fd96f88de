// The two pop-up forms of a referral row: frames, open-form tests, submit and close buttons,
// validation messages and the form structure written to the log.
#include <set>

#include "portal/portal_bot.h"
#include "portal/portal_text.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

constexpr const char* kStatusList = "referralTrackingStatus";
constexpr const char* kAmountField = "forReferralAmountInDollar";

constexpr const char* kDump = R"JS(
const lines = [];
const inputs = document.querySelectorAll('input');
lines.push('input 數量: ' + inputs.length);
inputs.forEach((i, n) => { if ((i.type || '') !== 'hidden') lines.push('input[' + n + '] type=' + i.type +
  ' name=' + (i.name || '') + ' id=' + (i.id || '') + ' value_len=' + (i.value || '').length +
  ' placeholder=' + (i.placeholder || '') + ' checked=' + !!i.checked); });
document.querySelectorAll('select').forEach(s => lines.push('select name=' + (s.name || '') + ' id=' + (s.id || '')));
document.querySelectorAll('textarea').forEach(t => lines.push('textarea name=' + (t.name || '') + ' id=' + (t.id || '')));
document.querySelectorAll('button').forEach(b => { const t = (b.innerText || '').trim(); if (t)
  lines.push('button text=' + t + ' type=' + (b.type || '') + ' name=' + (b.name || '')); });
let shown = 0;
for (const l of document.querySelectorAll('label')) { const t = (l.innerText || '').trim();
  if (!t) continue; if (shown++ >= 30) break; lines.push('label text=' + t + ' for=' + (l.htmlFor || '')); }
return lines;
)JS";

// Close to WebDriver's "displayed" (laid out, not hidden, not fully transparent), judged in the
// page so that a lookup costs one command instead of a find plus one test per element (the
// portal keeps hidden templates beside its forms, so most ids match twice).
constexpr const char* kShown = R"JS(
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

const std::string kFirstShownById =
    std::string(kShown) + "return byId(document, arguments[0]).find(shown) || null;";

// true / false; null when a displayed frame cannot be looked into from the page.
const std::string kFormShown = std::string(kShown) + R"JS(
const [topIds, frameIds] = arguments;
const any = (doc, ids) => ids.some((id) => byId(doc, id).some(shown));
if (any(document, topIds)) return true;
for (const frame of document.querySelectorAll('iframe')) {
  if (!shown(frame)) continue;
  let doc = null;
  try { doc = frame.contentDocument; } catch (e) { doc = null; }
  if (!doc) return null;
  if (any(doc, frameIds)) return true;
}
return false;
)JS";

// A status form inside a frame the page script cannot look into, frame by frame.
bool status_form_in_a_frame(PortalBot& bot) {
  for (const auto& frame : bot.driver->find_all(By::tag("iframe"))) {
    if (!bot._safe_is_displayed(frame)) continue;
    try {
      bot.driver->switch_to_frame(frame);
      bool open = bot._visible_by_id(kStatusList).has_value();
      bot.driver->switch_to_default_content();
      if (open) return true;
    } catch (const std::exception&) {
      bot._safe_switch_to_default();
    }
  }
  return false;
}

}  // namespace

bool PortalBot::_enter_modal_iframe_if_any() {
  try {
    if (!driver->find_all(By::id(kStatusList)).empty()) return false;
    auto frames = driver->find_all(By::tag("iframe"));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      try {
        driver->switch_to_frame(frames[i]);
        if (!driver->find_all(By::id(kStatusList)).empty()) {
          logger->info("Stage 1 modal 在 iframe[{}] 內，已切入", i);
          return true;
        }
        driver->switch_to_default_content();
      } catch (const std::exception&) {
        _safe_switch_to_default();
      }
    }
  } catch (const std::exception&) {
  }
  return false;
}

void PortalBot::_safe_switch_to_default() {
  try {
    if (driver) driver->switch_to_default_content();
  } catch (const std::exception&) {
  }
}

std::optional<Element> PortalBot::_visible_by_id(const std::string& id) {
  try {
    return driver->execute_element(kFirstShownById, json::array({id}));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool PortalBot::_click_modal_submit() {
  static const Locators submit = {
      By::xpath("//button[normalize-space(.)='提交']"),
      By::xpath("//input[@value='提交']"),
      By::xpath("//button[contains(., '提交')]"),
      By::xpath("//button[contains(., 'Submit')]"),
      By::xpath("//input[@type='submit' and (@value='提交' or @value='Submit')]"),
  };
  if (!_click_visible(submit)) return false;
  logger->info("已點擊『提交』按鈕");
  return true;
}

bool PortalBot::_click_modal_close() {
  static const Locators close = {
      By::xpath("//button[normalize-space(.)='關閉']"),
      By::xpath("//button[contains(., '關閉')]"),
      By::xpath("//button[contains(., 'Close')]"),
      By::xpath("//button[contains(@class, 'close') and not(contains(@class, "
                "'modal-close-hidden'))]"),
  };
  return _click_visible(close).has_value();
}

bool PortalBot::_any_modal_open() {
  _safe_switch_to_default();
  // A status form inside a frame counts as open too.
  const json open = driver->execute(
      kFormShown,
      json::array({json::array({kStatusList, kAmountField}), json::array({kStatusList})}));
  if (open.is_boolean()) return open.get<bool>();
  return status_form_in_a_frame(*this);
}

bool PortalBot::_wait_modal_closed(double timeout_s) {
  try {
    return pace().poll(timeout_s, 0.3, [&] { return !_any_modal_open(); });
  } catch (const std::exception&) {
    return false;
  }
}

void PortalBot::_force_close_any_modal() {
  try {
    _safe_switch_to_default();
    if (_click_modal_close()) {
      logger->info("主動點『關閉』收掉殘留 modal");
      pace().sleep(1);
    }
  } catch (const std::exception&) {
  }
}

std::string PortalBot::_tyfcb_validation_messages() {
  std::vector<std::string> texts;
  std::set<std::string> seen;
  static const Locators messages = {By::css("[role='alert']"), By::css(".MuiFormHelperText-root"),
                                    By::css(".Mui-error")};
  for (const auto& by : messages) {
    try {
      for (const auto& e : driver->find_all(by)) {
        if (!_safe_is_displayed(e)) continue;
        std::string t = text::trim(e.text());
        if (!t.empty() && seen.insert(t).second) texts.push_back(t);
      }
    } catch (const std::exception&) {
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < texts.size() && i < 3; ++i) joined += (i ? "、" : "") + texts[i];
  return joined;
}

void PortalBot::_dump_modal_for_debug(const std::string& label) {
  try {
    for (const auto& line : driver->execute(kDump))
      logger->info("[{}] {}", label, line.get<std::string>());
  } catch (const std::exception& e) {
    logger->warn("dump {} 失敗: {}", label, e.what());
  }
}

}  // namespace kestrano::portal
