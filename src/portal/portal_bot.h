#pragma once
#include <spdlog/logger.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config_store.h"
#include "portal/pacing.h"
#include "portal/palms_parse.h"
#include "portal/thank_you_settings.h"
#include "portal/tracking_row.h"
#include "webdriver/locator.h"
#include "webdriver/session.h"
#include "webdriver/wait.h"

namespace kestrano::webdriver {
class DriverManager;
}

namespace kestrano::portal {

using webdriver::By;
using webdriver::Element;
using Locators = std::vector<By>;

// Default login.base_url: the member portal's dashboard.
inline constexpr const char* DEFAULT_BASE_URL = "https://www.bniconnectglobal.com/web/dashboard";
inline constexpr const char* DASHBOARD_PATH = "/web/dashboard";

// One signed-in browser session on the member portal. Life cycle: construct -> set_credentials
// -> open_session -> portal operations -> close. Not thread-safe; one thread drives an instance.
//
// Each portal area implements its methods in a file of its own (portal_session.cpp for the
// browser and sign-in, portal_forms.cpp for the form primitives, ...); add a block of
// declarations below for a new area.
class PortalBot {
 public:
  // Keeps `config` by reference. Configures the process-wide log on first use; throws
  // std::invalid_argument naming a bad logging.level.
  explicit PortalBot(ConfigMap& config);
  virtual ~PortalBot();
  PortalBot(const PortalBot&) = delete;
  PortalBot& operator=(const PortalBot&) = delete;

  ConfigMap& config;
  std::shared_ptr<webdriver::Session> driver;  // null without a running browser
  std::optional<webdriver::Wait> wait;         // set exactly when driver is
  std::shared_ptr<spdlog::logger> logger;      // category "orvale"
  std::string last_submit_reason;
  std::string last_browser_error;
  std::string last_session_stage;  // "", "browser" or "login"
  // Where start_browser gets ChromeDriver; null means driver_manager_options()' manager.
  std::shared_ptr<webdriver::DriverManager> driver_manager;

  // ---- Browser session and sign-in (portal_session.cpp) ----
  void set_credentials(const std::string& email, const std::string& password);
  bool open_session();
  bool start_browser();
  bool login();
  void close_browser();
  void close();
  std::optional<Element> _find_first(const Locators& locators);
  bool _session_interrupted();
  bool _dashboard_ready();
  void _dump_inputs();
  bool _safe_is_displayed(const Element& element);
  // `value`'s text form is typed (null: empty). True only when the field reads back exactly it.
  bool _replace_element_value(const Element& element, const nlohmann::json& value,
                              const std::string& field_label = "欄位", int attempts = 3);

  // The portal's web origin ("https://host[:port]"), from login.base_url.
  std::string portal_origin() const;
  // origin + path, e.g. portal_url("/web/dashboard").
  std::string portal_url(std::string_view path) const;
  // The pacing scale in force now.
  Pace pace() const { return Pace::from_config(config); }

  // ---- Form-filling primitives (portal_forms.cpp, portal_match.cpp) ----
  static std::string _xpath_literal(const nlohmann::json& text);
  static std::string _normalize_member_match_text(const nlohmann::json& value);
  static bool _date_field_matches(std::string_view expected, std::string_view actual);
  // true: opener clicked; false: cards exist but no clear opener; nullopt: no cards at all.
  std::optional<bool> _open_dashboard_card(const std::vector<std::string>& titles,
                                           double timeout_s = 8);
  bool _fill_named(const std::string& tag, const std::string& name, const nlohmann::json& value);
  bool _replace_date_element_value(const Element& element, const std::string& date_text,
                                   const std::string& field_label = "一對一日期");
  struct NamedValue {
    std::string tag, name;
    nlohmann::json expected;
  };
  std::pair<bool, std::string> _verify_named_values(const std::vector<NamedValue>& fields,
                                                    const std::string& form_label);
  bool _set_named_checkbox(const std::string& name, bool checked);
  bool _click_modal_button_by_text(const std::string& text);
  std::optional<Element> _mui_combobox(std::size_t index);
  bool _select_in_mui(const Element& combobox, const std::string& wanted);
  // Shared click helpers.
  std::optional<Element> _click_visible(const Locators& locators);
  bool _click_radio(const std::string& name, const std::string& value);
  // Native click, repeated once as a script click when the native one raises.
  void _click_element(const Element& element);

  // ---- Referral tracking sheet (tracking_sheet.cpp, tracking_rows.cpp) ----
  bool last_status_filter_changed = false;
  // `status_filter` null: the configured referral_status_filter; "all" forces all statuses.
  bool navigate_to_referral_tracking(const nlohmann::json& status_filter = nullptr);
  bool enter_tracking_sheet();
  bool is_on_tracking_sheet();
  // Throws std::runtime_error when a needed re-query fails or the sign-in ended.
  std::vector<TrackingRow> fetch_all_referrals();
  std::vector<TrackingRow> fetch_pending();
  bool _set_tracking_date_range(std::optional<int> days_back = std::nullopt);
  std::vector<Element> _date_fields();
  bool _range_rejected();
  bool _shrink_range_and_retry();
  bool _set_status_filter(const nlohmann::json& override_value = nullptr);
  bool _click_start_button();
  bool _set_page_size(std::optional<int> size = std::nullopt);
  bool _warn_if_more_pages();
  std::optional<Element> _pager();
  bool _pager_next();
  bool _pager_first();
  bool _ensure_tracking_date_range();
  std::vector<TrackingRow> _collect_tracking_rows();
  std::vector<Element> _tracking_links(const std::string& tracking_id, bool visible_only);
  bool _row_link_present(const std::string& tracking_id);
  bool _ensure_row_visible(const std::string& tracking_id);
  std::optional<TrackingRow> _refetch_row(const std::string& tracking_id);

  // ---- Thank-you submission (thank_you_submit.cpp, thank_you_stages.cpp, thank_you_forms.cpp)
  // ----
  std::optional<long long> _user_forced_amount;
  std::optional<long long> _parsed_amount_from_name;
  std::optional<long long> _parsed_amount_for_stage2;
  bool _submission_uncertain = false;
  // Tracking ids whose Stage 2 submit was pressed in this instance: never pressed again.
  std::set<std::string> _stage2_pressed;
  std::string _current_note;         // the thank-you text of the row being sent
  std::string _current_tracking_id;  // the row being sent
  // True on success. A row the portal already shows as done is pressed on no more and counts
  // as a success whose last_submit_reason is ALREADY_DONE_REASON; otherwise the reason is
  // empty on success.
  bool submit_one(const TrackingRow& row, const ThankYouOverrides& overrides = {});
  bool process_one_referral(const TrackingRow& row, const std::string& note);
  bool _attempt_submit(const TrackingRow& row, const std::string& note);
  bool _stage1_status_and_notes(const std::string& tracking_id, const std::string& note);
  bool _stage2_tyfcb_modal(const std::string& name, const std::string& note);
  static std::optional<long long> _cn_to_int(std::string_view text);
  static std::optional<long long> _parse_amount_from_notes(std::string_view text);
  long long _get_thank_you_amount();
  std::string _collect_notes_text();
  bool _wait_modal_closed(double timeout_s);
  void _force_close_any_modal();
  bool _click_option_link(const std::string& tracking_id);
  bool _click_tyfcb_add_link(const TrackingRow& row);
  bool _enter_modal_iframe_if_any();
  void _safe_switch_to_default();
  std::optional<Element> _visible_by_id(const std::string& id);
  bool _click_modal_submit();
  bool _click_modal_close();
  void _dump_modal_for_debug(const std::string& label);
  std::string _tyfcb_validation_messages();
  bool _any_modal_open();
  std::mt19937_64 _amount_rng{std::random_device{}()};
  // dry_run / explore_only: read and decide, never press a business submit.
  bool _dry_run() const;
  bool _dry_run_row(const TrackingRow& row, const std::string& note);
  std::optional<long long> last_planned_amount;  // the amount a dry run decided
  // ---- end of thank-you block ----

  // ---- Dashboard statistics (portal_palms.cpp, palms_parse.cpp) ----
  // Loads the dashboard unless the browser already shows it.
  void go_to_dashboard();
  // The figures of the last `months` (6 or 12) months; empty without a browser, without a
  // confirmed period or when nothing reads. Never throws.
  PalmsFigures fetch_palms_stats(int months = 6);
  bool _ensure_dashboard_period(int months);
  bool _ensure_dashboard_period_6m();
  PalmsFigures _parse_palms_dom();
  static std::optional<double> _cast_number(std::string_view raw, std::string_view kind);

 protected:
  // First visible `tag` element whose name attribute equals `name`.
  std::optional<Element> _first_visible_named(const std::string& tag, const std::string& name);
  std::string login_setting(const char* key, const std::string& fallback = {}) const;
};

// Locators the sign-in tries, in order.
const Locators& ACCOUNT_FIELD_LOCATORS();
const Locators& PASSWORD_FIELD_LOCATORS();
const Locators& SIGN_IN_BUTTON_LOCATORS();
const std::vector<std::string>& DASHBOARD_MARKERS();

inline constexpr const char* DRIVER_PREPARATION_ERROR =
    "無法準備 Chrome 驅動程式。請確認網路可連線至 Google 下載服務，再按登入重試；詳細原因請查看 "
    "orvale.log。";
inline constexpr const char* DASHBOARD_NOT_READY_REASON =
    "BNI 工作台尚未載入，請確認登入、額外驗證或網站維護狀態";

// The text form of a value: strings as they are, null as "", numbers and booleans as JSON.
std::string value_text(const nlohmann::json& value);

// Control+A (Command+A on macOS), modifiers released after.
std::string select_all_chord();

// Path fix and macOS quarantine clearing for a ChromeDriver path (portal_driver_path.cpp).
std::string _resolve_chromedriver_path(const std::string& path);
bool _strip_macos_quarantine(const std::string& path);

// Chrome arguments and preferences of start_browser, in order.
std::vector<std::string> browser_arguments(bool headless);
nlohmann::json browser_preferences();

}  // namespace kestrano::portal
