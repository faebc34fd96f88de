// The dashboard's activity figures: open the dashboard, make sure of the period, read the text.
#include <string>

#include "portal/palms_parse.h"
#include "portal/portal_bot.h"

namespace kestrano::portal {
namespace {

constexpr double kLoadWaitS = 3;
constexpr double kPeriodWaitS = 12;
constexpr double kPeriodPollS = 0.25;

// {'referrals_given': 15, 'attendance_pct': 95.5}
std::string figures_text(const PalmsFigures& figures) {
  std::string out = "{";
  for (const auto& [key, value] : figures) {
    // The text starts as a lone brace, so a size above 1 means an entry is already written and a
    // separator is due.
    if (out.size() > 1) out += ", ";
    // A value that survives the trip through long long is printed without a fraction: 15.0 gives
    // 15, while 95.5 truncates to 95, differs, and is dumped as 95.5.
    const bool whole = value == static_cast<double>(static_cast<long long>(value));
    out += "'" + key + "': " +
           (whole ? std::to_string(static_cast<long long>(value)) : nlohmann::json(value).dump());
  }
  return out + "}";
}

}  // namespace

void PortalBot::go_to_dashboard() {
  if (!driver) return;
  if (driver->current_url().find(DASHBOARD_PATH) != std::string::npos) return;
  driver->navigate(portal_url(DASHBOARD_PATH));
  pace().sleep(kLoadWaitS);
}

// With a driver present this loads the dashboard anew each time, unlike go_to_dashboard(). An
// unconfirmed period, an exception and a page without figures all end in an empty map, and only
// the log tells them apart.
PalmsFigures PortalBot::fetch_palms_stats(int months) {
  PalmsFigures result;
  if (!driver) return result;
  for (const std::string& url : {portal_url(DASHBOARD_PATH)}) {
    try {
      logger->info("PALMS 讀取: {}", url);
      driver->navigate(url);
      pace().sleep(kLoadWaitS);
      // A period that is not confirmed takes no figure, so a wrong period never scores.
      if (!_ensure_dashboard_period(months)) {
        logger->warn(months == 6 ? "無法確認 PALMS 六個月期間，略過數值以免誤計分"
                                 : "無法確認 PALMS 查詢期間，略過數值");
        continue;
      }
      for (const auto& [key, value] : _parse_palms_dom()) result[key] = value;
    } catch (const std::exception& e) {
      logger->warn("PALMS 讀取 {} 失敗: {}", url, e.what());
    }
  }
  if (result.empty()) {
    logger->warn("PALMS 抓不到任何指標（GUI 會切手動輸入）");
  } else {
    logger->info("PALMS 抓到資料: {}", figures_text(result));
  }
  return result;
}

namespace {

// The first displayed period tab (a `p` with isbackground, or any role="tab") of `months`.
std::optional<Element> period_tab(PortalBot& bot, int months) {
  // The driver is dereferenced without a test here, so callers must have made sure of it first.
  for (const Element& tab : bot.driver->find_all(By::css("p[isbackground], [role='tab']"))) {
    if (bot._safe_is_displayed(tab) && is_palms_period_tab(tab.text(), months)) return tab;
  }
  return std::nullopt;
}

// The period's tab is active and no displayed card is still pending.
bool period_selected(PortalBot& bot, int months) {
  // This has to come before period_tab(): it is also true when there is no driver.
  if (bot._session_interrupted()) return false;
  const auto tab = period_tab(bot, months);
  if (!tab) return false;
  // When isbackground is present it decides alone; aria-selected is read only in its absence. A
  // tab with neither counts as inactive.
  auto active = tab->attribute("isbackground");
  if (!active) active = tab->attribute("aria-selected");
  if (active.value_or("") != "true") return false;
  for (const Element& card : bot.driver->find_all(By::css("[isstatspending='true']"))) {
    if (bot._safe_is_displayed(card)) return false;  // cards still loading
  }
  return true;
}

}  // namespace

// Clicks only when the period is not already selected, then waits on the same period_selected()
// test, so success is read from the page and not assumed from the click. A month count without
// labels is refused before the page is touched.
bool PortalBot::_ensure_dashboard_period(int months) {
  if (!driver || palms_period_labels(months).empty()) return false;
  try {
    if (period_selected(*this, months)) return true;
    const auto tab = period_tab(*this, months);
    if (!tab) return false;
    _click_element(*tab);
    if (pace().poll(kPeriodWaitS, kPeriodPollS, [&] { return period_selected(*this, months); })) {
      return true;
    }
    logger->warn("PALMS 期間確認失敗: {}", "等待期間切換與數據載入逾時");
  } catch (const std::exception& e) {
    logger->warn("PALMS 期間確認失敗: {}", e.what());
  }
  return false;
}

bool PortalBot::_ensure_dashboard_period_6m() {
  return _ensure_dashboard_period(6);
}

// Relies on the caller for a driver and for catching errors; fetch_palms_stats() does both.
PalmsFigures PortalBot::_parse_palms_dom() {
  return parse_palms_text(driver->find(By::tag("body")).text());
}

std::optional<double> PortalBot::_cast_number(std::string_view raw, std::string_view kind) {
  return cast_palms_number(raw, kind);
}

}  // namespace kestrano::portal
