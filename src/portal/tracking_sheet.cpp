// Referral tracking sheet: opening it, the date range and its six-month refusal, the status
// filter, the query button, the page size and the pager.
#include <stdexcept>

#include "core/text.h"
#include "portal/portal_text.h"
#include "portal/tracking_dates.h"
#include "portal/tracking_settings.h"
#include "portal/tracking_sheet.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

constexpr const char* kSheetNotOpen = "BNI 未開啟引薦追蹤表，可能登入逾時或頁面入口已變更";
constexpr const char* kNoQueryButton = "找不到引薦查詢按鈕，無法確認清單已載入；請檢查 BNI 頁面";
constexpr const char* kRangeRefused = "BNI 拒絕查詢日期區間，尚未取得引薦清單";
constexpr const char* kRequeryAfterFilter = "套用狀態篩選後無法重新查詢引薦清單";
constexpr const char* kRequeryFailed = "BNI 無法重新查詢引薦清單，停止讀取舊資料";
constexpr const char* kSignedOut = "BNI 登入逾時，請重新登入後再讀取清單";

// Sets a date field's value where a date picker made it read-only, then the hidden copies of
// the old value that some date widgets submit instead.
constexpr const char* kWriteDate = R"JS(
const el = arguments[0], value = arguments[1];
el.removeAttribute('readonly'); el.removeAttribute('disabled');
el.value = value;
el.dispatchEvent(new Event('input', {bubbles: true}));
el.dispatchEvent(new Event('change', {bubbles: true}));
if (window.jQuery) { window.jQuery(el).val(value).trigger('change'); }
)JS";
// Finds the copies by value alone, so a hidden input holding exactly the old date is rewritten
// whatever its name.
constexpr const char* kWriteHiddenCopies = R"JS(
const oldValue = arguments[0], value = arguments[1];
for (const h of document.querySelectorAll("input[type='hidden']"))
  if ((h.value || '').trim() === oldValue) h.value = value;
)JS";
// Yields [value, text] pairs; the callers index them as o[0] and o[1].
constexpr const char* kOptions = R"JS(
return Array.from(arguments[0].options).map(o => [o.value, o.text]);
)JS";
// Assigning value from script fires no event by itself, so the change event is dispatched by hand
// for the page's handlers to notice.
constexpr const char* kSetSelect = R"JS(
const s = arguments[0];
s.value = arguments[1];
s.dispatchEvent(new Event('change', {bubbles: true}));
return s.value;
)JS";
constexpr const char* kChange = R"JS(
arguments[0].dispatchEvent(new Event('change', {bubbles: true}));
)JS";
// Returns the labels of all the button-styled spans; warn_if_more_pages keeps just the numeric
// ones.
constexpr const char* kPagerNumbers = R"JS(
return Array.from(arguments[0].querySelectorAll('span')).filter(
  s => (s.getAttribute('class') || '').includes('fg-button')).map(s => (s.innerText || '').trim());
)JS";

bool all_digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// A missing attribute and an unreadable element both give empty text, so callers can match on the
// result without handling either case.
std::string attr(const Element& e, const char* name) {
  try {
    return e.attribute(name).value_or("");
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// Judges by the address alone. Without a driver, or when the address cannot be read, the answer is
// false rather than an exception.
bool TrackingSheet::is_on_tracking_sheet() {
  try {
    const auto& driver = session_.driver();
    return driver && text::contains(driver->current_url(), "referralTrackingSheet");
  } catch (const std::exception&) {
    return false;
  }
}

Outcome TrackingSheet::enter_tracking_sheet() {
  return navigate_to_referral_tracking(nullptr);
}

namespace {

Outcome refused(const std::shared_ptr<spdlog::logger>& log, const char* reason) {
  log->error("{}", reason);
  return Outcome::failure(reason);
}

}  // namespace

// Runs the query form in a fixed order: open, dates, status, query, range check, then page size
// and pager, which exist for a loaded list. A failure to set the dates or the filter does not stop
// it, since the page defaults still give a list; a missing query button or a refused range does.
// Exceptions end as a failure with an empty reason, the detail going to the log.
Outcome TrackingSheet::navigate_to_referral_tracking(const json& status_filter) {
  const auto& log = session_.logger();
  try {
    const auto& driver = session_.driver();
    if (!driver) return refused(log, kSheetNotOpen);
    const std::string url = session_.portal_url(tracking_sheet_path(session_.config()));
    log->info("正在導航到: {}", url);
    driver->navigate(url);
    session_.pace().sleep(5);
    // Checked after the wait, because an expired login shows itself by where the browser ends up,
    // not by navigate failing.
    if (session_.session_interrupted() || !is_on_tracking_sheet())
      return refused(log, kSheetNotOpen);
    set_tracking_date_range();
    set_status_filter(status_filter);
    if (!click_start_button()) return refused(log, kNoQueryButton);
    if (!shrink_range_and_retry()) return refused(log, kRangeRefused);
    // Some page versions offer the status list only after the first query.
    if (set_status_filter(status_filter).changed) {
      log->info("狀態篩選在查詢後才套用，重按『開始』重查一次");
      if (!click_start_button() || !shrink_range_and_retry())
        return refused(log, kRequeryAfterFilter);
    }
    set_page_size();
    warn_if_more_pages();
    return Outcome::success();
  } catch (const std::exception& e) {
    log->error("導航到推薦追蹤表失敗: {}", e.what());
    return Outcome::failure({});
  }
}

// Collects visible inputs in page order, and set_tracking_date_range takes the first as the start
// date. Fields whose value already looks like a date win outright; those matched by name, id or
// class count only when no value matched, which is how blank date fields are found.
std::vector<Element> TrackingSheet::date_fields() {
  std::vector<Element> by_value, by_name;
  for (const auto& input : session_.driver()->find_all(By::tag("input"))) {
    try {
      if (!session_.safe_is_displayed(input)) continue;
      std::string type = core::text::ascii_lower(attr(input, "type"));
      if (type.empty()) type = "text";
      if (type == "hidden" || type == "checkbox" || type == "radio" || type == "submit" ||
          type == "button")
        continue;
      if (looks_like_date(input.property_text("value"))) {
        by_value.push_back(input);
      } else if (looks_like_date_field_name(attr(input, "name") + " " + attr(input, "id") + " " +
                                            attr(input, "class"))) {
        by_name.push_back(input);
      }
    } catch (const std::exception& e) {
      // A field that went stale while the page redrew is not a date field of this query.
      session_.logger()->debug("date field candidate unreadable: {}", e.what());
    }
  }
  return by_value.empty() ? by_name : by_value;
}

// Returns true when the start date is as wanted, whether written now or already there, so true
// does not mean that a new query is needed. Only the first field is written; the end date is left
// alone.
bool TrackingSheet::set_tracking_date_range(std::optional<int> days_back) {
  const int days = days_back ? *days_back : referral_days_back(session_.config());
  // A negative setting ends here and leaves the page's dates alone. Zero from the config never
  // arrives, having already become the default.
  if (days <= 0) return false;
  auto fields = date_fields();
  if (fields.empty()) {
    session_.logger()->info("找不到日期區間輸入框，維持頁面預設區間");
    return false;
  }
  // At most the first two fields, start and end, feed the calculation of the new start; values[0]
  // exists because empty fields returned above.
  std::vector<std::string> values;
  for (std::size_t i = 0; i < fields.size() && i < 2; ++i)
    values.push_back(text::trim(fields[i].property_text("value")));
  const std::string old_start = values[0];
  const std::string new_start = range_start_text(values, days, today_local());
  if (old_start == new_start) {
    session_.logger()->info("日期區間已是 {} 起，不需調整", new_start);
    return true;
  }
  try {
    session_.driver()->execute(kWriteDate, json::array({fields[0].ref(), new_start}));
  } catch (const std::exception& e) {
    session_.logger()->warn("設定開始日期失敗: {}", e.what());
    return false;
  }
  // With an empty old value the script would match every blank hidden input and fill them all with
  // the date.
  if (!old_start.empty()) {
    try {
      session_.driver()->execute(kWriteHiddenCopies, json::array({old_start, new_start}));
    } catch (const std::exception& e) {
      // Only some date widgets keep hidden copies; the visible field is checked below.
      session_.logger()->debug("hidden copies of the start date not updated: {}", e.what());
    }
  }
  // Read back because a date widget may reject or reformat the written text without any error;
  // only an exact match counts as set.
  const std::string actual = fields[0].property_text("value");
  if (actual != new_start) {
    session_.logger()->warn("開始日期寫入後仍是 '{}'（預期 '{}'），維持頁面預設區間", actual,
                            new_start);
    return false;
  }
  session_.logger()->info("已把開始日期從 {} 改成 {}（往前 {} 天）",
                          old_start.empty() ? "(空)" : old_start, new_start, days);
  return true;
}

bool TrackingSheet::range_rejected() {
  try {
    return text::contains(session_.driver()->find(By::tag("body")).text(), RANGE_LIMIT_TEXT);
  } catch (const std::exception&) {
    return false;
  }
}

// Shortens the range by ten days per refusal, for three rounds at most. From 170 it queries again
// with 160, 150 and 140, and the last return judges the 140 attempt. A range of 10 days or less
// cannot shrink further, so a refusal then stands.
bool TrackingSheet::shrink_range_and_retry() {
  int days = referral_days_back(session_.config());
  for (int round = 0; round < 3; ++round) {
    if (!range_rejected()) return true;
    days -= 10;
    if (days <= 0) break;
    session_.logger()->warn("BNI 拒絕此區間（超過 6 個月），改用 {} 天重查", days);
    if (!set_tracking_date_range(days)) break;
    click_start_button();
  }
  return !range_rejected();
}

// Finds the status list by its contents: the first visible select offering a not-contacted option.
// The matching option goes into the two out parameters, which stay untouched if the list lacks the
// wanted one, so the caller must test option_text as well as the returned list.
std::optional<Element> TrackingSheet::status_list(bool all, std::string& value,
                                                  std::string& option_text) {
  auto& driver = *session_.driver();
  for (const auto& sel : driver.find_all(By::tag("select"))) {
    try {
      // Passes over the page-size list, which set_page_size handles, and lists whose id names the
      // referral tracking status.
      if (text::contains(core::text::ascii_lower(attr(sel, "name")), "datalist_length") ||
          text::contains(core::text::ascii_lower(attr(sel, "id")), "referraltrackingstatus") ||
          !session_.safe_is_displayed(sel))
        continue;
      json options = driver.execute(kOptions, json::array({sel.ref()}));
      // Required even when all statuses are wanted, because an "all" option alone would not tell
      // this list from another filter.
      bool has_not_contacted = false;
      for (const auto& o : options)
        if (option_means_not_contacted(o[1].get<std::string>())) has_not_contacted = true;
      if (!has_not_contacted) continue;
      for (const auto& o : options) {
        const std::string t = o[1].get<std::string>();
        if (all ? option_means_all(t) : option_means_not_contacted(t)) {
          value = o[0].get<std::string>();
          option_text = t;
          break;
        }
      }
      return sel;
    } catch (const std::exception& e) {
      session_.logger()->debug("a query list could not be read: {}", e.what());
    }
  }
  return std::nullopt;
}

// Chooses the option by a real click. False covers no matching option, a failed click and a click
// that did not change the list; the caller then sets the value by script.
bool TrackingSheet::select_status_option(const Element& list, const std::string& value,
                                         const std::string& option_text) {
  try {
    for (const auto& o : list.find_all(By::tag("option"))) {
      // An empty value cannot identify an option reliably, so the visible text is compared
      // instead.
      if (value.empty() ? text::trim(o.text()) == text::trim(option_text)
                        : o.property_text("value") == value) {
        forms_.click_element(o);
        return list.property_text("value") == value;
      }
    }
  } catch (const std::exception& e) {
    session_.logger()->debug("status option click failed, setting the list by script: {}",
                             e.what());
  }
  return false;
}

// An override replaces the configured filter, null falls back to the config, and a missing setting
// means not_contacted. The changed flag is what tells callers to query again, so it is set only
// when the list was actually altered.
TrackingSheet::FilterStep TrackingSheet::set_status_filter(const json& override_value) {
  const ConfigMap& config = session_.config();
  json requested = override_value;
  if (requested.is_null()) {
    requested = config.contains("referral_status_filter") ? json(config["referral_status_filter"])
                                                          : json("not_contacted");
  }
  const StatusFilter want = status_filter_request(requested);
  if (want == StatusFilter::LeaveAlone) return {};
  const bool all = want == StatusFilter::All;
  const std::string label = all ? "全部" : "尚未聯絡";

  std::string value, option_text;
  auto list = status_list(all, value, option_text);
  if (!list || option_text.empty()) {
    session_.logger()->info("查詢條件裡找不到「狀態={}」選項（BNI 版面可能不同），改由程式端過濾",
                            label);
    return {};
  }
  auto& driver = *session_.driver();
  try {
    // Leaving a correct list alone keeps changed false, which lets navigate_to_referral_tracking
    // call this again after the query without causing another one.
    if (list->property_text("value") == value) {
      session_.logger()->info("狀態篩選已是「{}」", label);
      return {true, false};
    }
    if (!select_status_option(*list, value, option_text))
      driver.execute(kSetSelect, json::array({list->ref(), value.empty() ? option_text : value}));
  } catch (const std::exception& e) {
    session_.logger()->warn("設定狀態篩選失敗（改由程式端過濾）: {}", e.what());
    return {};
  }
  // Sent whichever way the option was chosen, so page handlers may see the change event twice. A
  // failure here is only logged, as the selection itself has been made.
  try {
    driver.execute(kChange, json::array({list->ref()}));
  } catch (const std::exception& e) {
    session_.logger()->debug("change event on the status list failed: {}", e.what());
  }
  session_.pace().sleep(1);
  session_.logger()->info("已把清單「狀態」篩選設為「{}」——{}", label,
                          all ? "撈全部狀態" : "只查還沒感謝過的引薦");
  return {true, true};
}

// True means only that a button was clicked and the wait is over; whether the query was accepted
// is for range_rejected to tell. The locators cover buttons, links and inputs, with exact labels
// ahead of the looser contains matches.
bool TrackingSheet::click_start_button() {
  static const Locators buttons = {
      By::xpath("//button[normalize-space(.)='開始']"),
      By::xpath("//a[normalize-space(.)='開始']"),
      By::xpath("//input[@type='button' and @value='開始']"),
      By::xpath("//input[@type='submit' and @value='開始']"),
      By::xpath("//button[contains(., '開始')]"),
      By::xpath("//button[contains(., 'Start')]"),
      By::xpath("//button[contains(., 'Search')]"),
      By::xpath("//button[contains(., '查詢')]"),
  };
  if (!forms_.click_visible(buttons)) return false;
  session_.logger()->info("已點擊『開始』按鈕，等待清單載入");
  session_.pace().sleep(5);
  return true;
}

// Picks the nearest size the list offers, so the result may differ from the one asked for. A
// missing list is normal when there are no rows, and is reported as false, not as an error.
bool TrackingSheet::set_page_size(std::optional<int> size) {
  const int wanted = size ? *size : referral_page_size(session_.config());
  auto lists = session_.driver()->find_all(By::css("select[name='datalist_length']"));
  if (lists.empty()) {
    session_.logger()->info("找不到每頁筆數選單（清單可能是空的），略過");
    return false;
  }
  const Element& list = lists.front();
  try {
    std::vector<std::string> values;
    for (const auto& o : session_.driver()->execute(kOptions, json::array({list.ref()})))
      values.push_back(o[0].get<std::string>());
    auto target = choose_page_size(values, wanted);
    if (!target) return false;
    if (list.property_text("value") == *target) return true;
    bool selected = false;
    // This inner try keeps a failed click from ending the method, so the script below can still
    // set the size.
    try {
      auto options = list.find_all(By::css("option[value='" + *target + "']"));
      if (!options.empty()) {
        forms_.click_element(options.front());
        selected = list.property_text("value") == *target;
      }
    } catch (const std::exception& e) {
      session_.logger()->debug("page size option click failed, setting it by script: {}", e.what());
    }
    if (!selected) session_.driver()->execute(kSetSelect, json::array({list.ref(), *target}));
    session_.pace().sleep(2);
    session_.logger()->info("每頁顯示筆數已設為 {}", *target);
    return true;
  } catch (const std::exception& e) {
    session_.logger()->warn("設定每頁筆數失敗: {}", e.what());
    return false;
  }
}

std::optional<Element> TrackingSheet::pager() {
  try {
    auto found = session_.driver()->find_all(
        By::css("#datalist_paginate, [id$='_paginate'], .dataTables_paginate"));
    if (!found.empty()) return found.front();
  } catch (const std::exception& e) {
    session_.logger()->debug("pager lookup failed: {}", e.what());
  }
  return std::nullopt;
}

// Takes more than one numbered pager button as more than one page. The warning matters because a
// row on another page cannot be clicked until the pager reaches it; the info text is just added to
// the log.
bool TrackingSheet::warn_if_more_pages() {
  std::vector<std::string> numbers;
  std::string info;
  try {
    if (auto bar = pager())
      for (const auto& t : session_.driver()->execute(kPagerNumbers, json::array({bar->ref()})))
        if (all_digits(t.get<std::string>())) numbers.push_back(t.get<std::string>());
    auto infos = session_.driver()->find_all(By::css("#datalist_info, [id$='_info']"));
    if (!infos.empty()) info = text::trim(infos.front().text());
  } catch (const std::exception& e) {
    session_.logger()->debug("pager numbers unreadable: {}", e.what());
  }
  if (numbers.size() > 1) {
    session_.logger()->warn(
        "清單有 {} 頁（{}）；不在當前頁的引薦點不到，處理時會自動翻頁找。可把 config 的 "
        "referral_page_size 調大",
        numbers.size(), info.empty() ? "筆數超過每頁上限" : info);
    return true;
  }
  if (!info.empty()) session_.logger()->info("清單筆數: {}", info);
  return false;
}

namespace {
// The pager button with the given id/suffix/class; nullopt when absent.
std::optional<Element> pager_button(const Element& pager, const std::string& key) {
  auto found = pager.find_all(By::css("#datalist_" + key + ", [id$='_" + key + "'], ." + key));
  if (found.empty()) return std::nullopt;
  return found.front();
}
}  // namespace

// False means there was nowhere to go: no pager, no next button, a disabled one or a failed click.
// Callers can therefore page forward until it returns false.
bool TrackingSheet::pager_next() {
  try {
    auto bar = pager();
    if (!bar) return false;
    auto next = pager_button(*bar, "next");
    if (!next || text::contains(attr(*next, "class"), "ui-state-disabled")) return false;
    forms_.click_element(*next);
    session_.pace().sleep(1.5);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A missing pager or a disabled first button counts as success, unlike in pager_next, because the
// list is then already on its first page.
bool TrackingSheet::pager_first() {
  try {
    auto bar = pager();
    if (!bar) return true;
    auto first = pager_button(*bar, "first");
    if (!first || text::contains(attr(*first, "class"), "ui-state-disabled")) return true;
    forms_.click_element(*first);
    session_.pace().sleep(1.5);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Works on the sheet already open and queries again only if the form had to be altered. When it
// does, page size is set once more, after the new list has loaded.
bool TrackingSheet::ensure_tracking_date_range() {
  if (!is_on_tracking_sheet()) return false;
  auto fields = date_fields();
  if (fields.empty()) return false;
  // Kept for comparison, since set_tracking_date_range also returns true when the date was already
  // right.
  const std::string before = fields[0].property_text("value");
  const bool set = set_tracking_date_range();
  bool dates_changed = false;
  if (set) {
    auto now = date_fields();
    dates_changed = !now.empty() && now[0].property_text("value") != before;
  }
  const bool filter_changed = set_status_filter(nullptr).changed;
  if (dates_changed || filter_changed) {
    session_.logger()->info("日期區間或狀態篩選被改過，重新按『開始』查詢");
    // Throws rather than returning false, because false tells the caller that the loaded list
    // still fits, and the rows on screen belong to the old query.
    if (!click_start_button() || !shrink_range_and_retry())
      throw std::runtime_error(kRequeryFailed);
    // A login that ended during the query would otherwise look like a list without rows.
    if (session_.session_interrupted()) throw std::runtime_error(kSignedOut);
    set_page_size();
    warn_if_more_pages();
    return true;
  }
  set_page_size();
  warn_if_more_pages();
  return false;
}

}  // namespace kestrano::portal
