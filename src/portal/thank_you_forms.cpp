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
    for (const auto& e : driver->find_all(By::id(id)))
      if (_safe_is_displayed(e)) return e;
  } catch (const std::exception&) {
  }
  return std::nullopt;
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
  if (_visible_by_id(kStatusList) || _visible_by_id(kAmountField)) return true;
  // A status form inside a frame counts as open too.
  for (const auto& frame : driver->find_all(By::tag("iframe"))) {
    if (!_safe_is_displayed(frame)) continue;
    try {
      driver->switch_to_frame(frame);
      bool open = _visible_by_id(kStatusList).has_value();
      driver->switch_to_default_content();
      if (open) return true;
    } catch (const std::exception&) {
      _safe_switch_to_default();
    }
  }
  return false;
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
