// The dashboard's activity figures: open the dashboard, make sure of the period, read the text.
#include "portal/dashboard.h"

#include <string>

#include "portal/palms_parse.h"

namespace kestrano::portal {
namespace {

// A fixed wait after navigating; no element is looked for during it.
constexpr double kLoadWaitS = 3;
// The upper limit for a clicked period tab to become active with its cards loaded.
constexpr double kPeriodWaitS = 12;

// {'referrals_given': 15, 'attendance_pct': 95.5}
std::string figures_text(const PalmsFigures& figures) {
  std::string out = "{";
  for (const auto& [key, value] : figures) {
    // The text starts as "{", so a size above 1 means an entry was already written and a comma is
    // due.
    if (out.size() > 1) out += ", ";
    // Whole values print without a fraction: 15.0 survives the cast and gives 15, while 95.5
    // becomes 95, differs, and is printed as 95.5.
    const bool whole = value == static_cast<double>(static_cast<long long>(value));
    out += "'" + key + "': " +
           (whole ? std::to_string(static_cast<long long>(value)) : nlohmann::json(value).dump());
  }
  return out + "}";
}

}  // namespace

void Dashboard::go_to_dashboard() {
  if (!session_.driver()) return;
  // The path may stand anywhere in the URL, so a dashboard address with a query is not loaded
  // again.
  if (session_.driver()->current_url().find(DASHBOARD_PATH) != std::string::npos) return;
  session_.driver()->navigate(session_.portal_url(DASHBOARD_PATH));
  session_.pace().sleep(kLoadWaitS);
}

PalmsFigures Dashboard::fetch_palms_stats(int months) {
  PalmsFigures result;
  if (!session_.driver()) return result;
  for (const std::string& url : {session_.portal_url(DASHBOARD_PATH)}) {
    try {
      session_.logger()->info("PALMS 讀取: {}", url);
      // Navigates even when the dashboard is already open, unlike go_to_dashboard, so the figures
      // come from a fresh load.
      session_.driver()->navigate(url);
      session_.pace().sleep(kLoadWaitS);
      // A period that is not confirmed takes no figure, so a wrong period never scores.
      if (!ensure_dashboard_period(months)) {
        session_.logger()->warn(months == 6 ? "無法確認 PALMS 六個月期間，略過數值以免誤計分"
                                            : "無法確認 PALMS 查詢期間，略過數值");
        continue;
      }
      for (const auto& [key, value] : parse_palms_dom()) result[key] = value;
    } catch (const std::exception& e) {
      session_.logger()->warn("PALMS 讀取 {} 失敗: {}", url, e.what());
    }
  }
  if (result.empty()) {
    session_.logger()->warn("PALMS 抓不到任何指標（GUI 會切手動輸入）");
  } else {
    session_.logger()->info("PALMS 抓到資料: {}", figures_text(result));
  }
  return result;
}

// The first displayed period tab (a `p` with isbackground, or any role="tab") of `months`.
std::optional<Element> Dashboard::period_tab(int months) {
  for (const Element& tab : session_.driver()->find_all(By::css("p[isbackground], [role='tab']"))) {
    if (session_.safe_is_displayed(tab) && is_palms_period_tab(tab.text(), months)) return tab;
  }
  return std::nullopt;
}

// The period's tab is active and no displayed card is still pending.
bool Dashboard::period_selected(int months) {
  if (session_.session_interrupted()) return false;
  const auto tab = period_tab(months);
  if (!tab) return false;
  // aria-selected is read only when isbackground is absent; a tab with isbackground="false" is
  // inactive whatever aria-selected says.
  auto active = tab->attribute("isbackground");
  if (!active) active = tab->attribute("aria-selected");
  if (active.value_or("") != "true") return false;
  for (const Element& card : session_.driver()->find_all(By::css("[isstatspending='true']"))) {
    if (session_.safe_is_displayed(card)) return false;  // cards still loading
  }
  return true;
}

bool Dashboard::ensure_dashboard_period(int months) {
  // A number of months without known labels is refused before the page is touched.
  if (!session_.driver() || palms_period_labels(months).empty()) return false;
  try {
    if (period_selected(months)) return true;
    const auto tab = period_tab(months);
    if (!tab) return false;
    forms_.click_element(*tab);
    // Each look finds the tab and the cards anew, so a redraw after the click does not leave it
    // holding old elements.
    if (session_.pace().watch(kPeriodWaitS, [&] { return period_selected(months); })) {
      return true;
    }
    session_.logger()->warn("PALMS 期間確認失敗: {}", "等待期間切換與數據載入逾時");
  } catch (const std::exception& e) {
    session_.logger()->warn("PALMS 期間確認失敗: {}", e.what());
  }
  return false;
}

bool Dashboard::ensure_dashboard_period_6m() {
  return ensure_dashboard_period(6);
}

PalmsFigures Dashboard::parse_palms_dom() {
  // Parses the text of the whole page, whichever period it shows, so fetch_palms_stats calls this
  // only once the period is confirmed. It needs a running driver.
  return parse_palms_text(session_.driver()->find(By::tag("body")).text());
}

}  // namespace kestrano::portal
