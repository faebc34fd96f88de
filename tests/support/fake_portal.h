#pragma once
// The portal without a browser, for every layer's tests: a FakePortal holds what the portal
// answers and records what was asked of it; each FakePortalClient is one signed-in session
// over it (one per phone job, one per desktop sign-in). Calls may come from worker threads
// while the test thread reads the records.
//
// Script fields are read under the fake's lock: set them before the calls start, or while
// holding lock(). Records are read through the accessors, never while holding lock().
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "portal/portal_client.h"

namespace kestrano::testing {

struct FakeSubmission {
  portal::TrackingRow row;
  portal::ThankYouOverrides overrides;
  portal::SubmitOptions options;
};

struct FakeBatch {
  std::string kind;  // "referral" or "one_to_one"
  nlohmann::json items;
  portal::BatchOptions options;
};

struct FakeSearch {
  std::string last_name, first_name, company, source;
};

class FakePortalClient;

class FakePortal {
 public:
  // ---- Script ----
  portal::SessionOpening opening{true, "", "", ""};  // what open_session answers
  bool on_sheet = true;                              // the browser shows the tracking sheet
  bool sheet_fails = false;  // entering the sheet fails ("no sheet") unless it already shows
  std::vector<portal::TrackingRow> pending;
  std::string fetch_error;  // non-empty: fetch_pending throws std::runtime_error with it
  // Rows by name: a failed result ("portal said no"), or std::runtime_error("browser gone").
  std::string fail_on, throw_on;
  // Answers a submit of any other row; default: success.
  std::function<portal::SubmitResult(const portal::TrackingRow&)> submit;
  portal::PalmsFigures palms;
  nlohmann::json identity = nlohmann::json::object();
  std::vector<std::string> chapter_members;
  std::vector<portal::CrossChapterResult> cross_chapter_results;
  std::string search_error;  // non-empty: the search throws std::runtime_error with it
  // A batch as a whole (may throw), else item by item; default: every item succeeds.
  std::function<portal::BatchResult(const std::string& kind, const nlohmann::json& items)> batch;
  std::function<portal::BatchItemResult(const std::string& kind, const nlohmann::json& item)>
      batch_item;
  // How long each portal operation takes (open_session and everything that reads or sends).
  std::chrono::milliseconds delay{0};

  [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  // ---- Clients ----
  // A client per job over the job's configuration (the remote executor's factory type).
  std::function<std::unique_ptr<portal::PortalClient>(ConfigMap&)> factory();
  // A client on its own copy of `settings` (a desktop session).
  std::shared_ptr<FakePortalClient> make_client(ConfigMap settings = ConfigMap::object());

  // ---- Gate ----
  // While held, every portal operation waits for release() (set_credentials, refresh_settings,
  // is_on_tracking_sheet and close never wait).
  void hold() {
    std::lock_guard<std::mutex> held(gate_mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> held(gate_mutex_);
      held_ = false;
    }
    gate_.notify_all();
  }
  // How many calls are waiting at the gate.
  int waiting_inside() {
    std::lock_guard<std::mutex> held(gate_mutex_);
    return waiting_;
  }

  // ---- Records ----
  // Every call in order, by method name; a few carry their argument ("fetch_palms_stats 6",
  // "submit_one <tracking id>", "fetch_chapter_members referral"). A client destroyed before
  // close() adds "destroyed without close".
  std::vector<std::string> calls() { return read(calls_); }
  // How many calls were made to `method` (the name before any argument).
  int count(const std::string& method) {
    std::lock_guard<std::mutex> held(mutex_);
    int n = 0;
    for (const auto& call : calls_)
      if (call == method || call.rfind(method + " ", 0) == 0) ++n;
    return n;
  }
  void clear_calls() {
    std::lock_guard<std::mutex> held(mutex_);
    calls_.clear();
  }
  int clients() { return read(clients_); }
  int closed() { return read(closed_); }
  // Each client's configuration as it was when the client was made.
  std::vector<ConfigMap> configs() { return read(configs_); }
  // The settings each refresh_settings handed over, in order.
  std::vector<ConfigMap> settings_refreshed() { return read(refreshed_); }
  std::string email() { return read(email_); }
  std::string password() { return read(password_); }
  std::vector<FakeSubmission> submissions() { return read(submissions_); }
  std::vector<FakeBatch> batches() { return read(batches_); }
  std::vector<FakeSearch> searches() { return read(searches_); }

 private:
  friend class FakePortalClient;

  template <typename T>
  T read(const T& record) {
    std::lock_guard<std::mutex> held(mutex_);
    return record;
  }
  // Records the call, then (for a portal operation) waits at the gate and takes the delay.
  void enter(const std::string& call, bool operation) {
    {
      std::lock_guard<std::mutex> held(mutex_);
      calls_.push_back(call);
    }
    if (!operation) return;
    std::chrono::milliseconds pause;
    {
      std::unique_lock<std::mutex> gate(gate_mutex_);
      ++waiting_;
      gate_.wait(gate, [this] { return !held_; });
      --waiting_;
    }
    {
      std::lock_guard<std::mutex> held(mutex_);
      pause = delay;
    }
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
  int clients_ = 0;
  int closed_ = 0;
  std::vector<ConfigMap> configs_;
  std::vector<ConfigMap> refreshed_;
  std::string email_, password_;
  std::vector<FakeSubmission> submissions_;
  std::vector<FakeBatch> batches_;
  std::vector<FakeSearch> searches_;

  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool held_ = false;
  int waiting_ = 0;
};

// One session over a FakePortal, which must outlive it.
class FakePortalClient : public portal::PortalClient {
 public:
  // On its own copy of `settings`.
  explicit FakePortalClient(FakePortal& fake, ConfigMap settings = ConfigMap::object())
      : fake_(fake), own_(std::move(settings)), config_(&own_) {
    made();
  }
  // Over `config`, which outlives the client, as a phone job's client works on the job's copy.
  static std::unique_ptr<FakePortalClient> over(FakePortal& fake, ConfigMap& config) {
    return std::unique_ptr<FakePortalClient>(new FakePortalClient(fake, &config));
  }
  ~FakePortalClient() override {
    if (!closed_) fake_.enter("destroyed without close", false);
  }
  FakePortalClient(const FakePortalClient&) = delete;
  FakePortalClient& operator=(const FakePortalClient&) = delete;

  // The client's settings now (a copy).
  ConfigMap settings() {
    std::lock_guard<std::mutex> held(fake_.mutex_);
    return *config_;
  }
  bool is_closed() const { return closed_; }

  void set_credentials(const std::string& email, const std::string& password) override {
    fake_.enter("set_credentials", false);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    // As the real client does: the account goes into the settings it signs in with.
    (*config_)["login"]["email"] = email;
    (*config_)["login"]["password"] = password;
    fake_.email_ = email;
    fake_.password_ = password;
  }
  portal::SessionOpening open_session() override {
    fake_.enter("open_session", true);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    return fake_.opening;
  }
  void refresh_settings(const ConfigMap& settings) override {
    fake_.enter("refresh_settings", false);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    *config_ = portal::settings_keeping_login(*config_, settings);
    fake_.refreshed_.push_back(settings);
  }
  bool is_on_tracking_sheet() override {
    fake_.enter("is_on_tracking_sheet", false);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    return fake_.on_sheet;
  }
  portal::Outcome enter_tracking_sheet() override {
    fake_.enter("enter_tracking_sheet", true);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    if (fake_.on_sheet) return portal::Outcome::success();
    if (fake_.sheet_fails) return portal::Outcome::failure("no sheet");
    fake_.on_sheet = true;
    return portal::Outcome::success();
  }
  std::vector<portal::TrackingRow> fetch_pending() override {
    fake_.enter("fetch_pending", true);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    if (!fake_.fetch_error.empty()) throw std::runtime_error(fake_.fetch_error);
    return fake_.pending;
  }
  portal::PalmsFigures fetch_palms_stats(int months) override {
    fake_.enter("fetch_palms_stats " + std::to_string(months), true);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    return fake_.palms;
  }
  portal::SubmitResult submit_one(const portal::TrackingRow& row,
                                  const portal::ThankYouOverrides& overrides,
                                  const portal::SubmitOptions& options) override {
    fake_.enter("submit_one " + row.tracking_id, true);
    std::function<portal::SubmitResult(const portal::TrackingRow&)> answer;
    {
      std::lock_guard<std::mutex> held(fake_.mutex_);
      fake_.submissions_.push_back({row, overrides, options});
      if (!fake_.throw_on.empty() && row.name == fake_.throw_on)
        throw std::runtime_error("browser gone");
      if (!fake_.fail_on.empty() && row.name == fake_.fail_on)
        return {false, "portal said no", false, std::nullopt};
      answer = fake_.submit;
    }
    // Outside the lock: the answer may read the records.
    return answer ? answer(row) : portal::SubmitResult{true, "", false, std::nullopt};
  }
  portal::BatchResult create_referral_batch(const nlohmann::json& items,
                                            const portal::BatchProgress& progress,
                                            const portal::BatchOptions& options) override {
    return run_batch("referral", "create_referral_batch", items, progress, options);
  }
  portal::BatchResult create_one2one_batch(const nlohmann::json& items,
                                           const portal::BatchProgress& progress,
                                           const portal::BatchOptions& options) override {
    return run_batch("one_to_one", "create_one2one_batch", items, progress, options);
  }
  std::vector<portal::CrossChapterResult> search_cross_chapter_members(
      const std::string& last_name, const std::string& first_name, const std::string& company,
      const std::string& source) override {
    fake_.enter("search_cross_chapter_members", true);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    fake_.searches_.push_back({last_name, first_name, company, source});
    if (!fake_.search_error.empty()) throw std::runtime_error(fake_.search_error);
    return fake_.cross_chapter_results;
  }
  std::vector<std::string> fetch_chapter_members(const std::string& form) override {
    fake_.enter("fetch_chapter_members " + form, true);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    return fake_.chapter_members;
  }
  nlohmann::json extract_bni_identity() override {
    fake_.enter("extract_bni_identity", true);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    return fake_.identity;
  }
  void close() override {
    fake_.enter("close", false);
    std::lock_guard<std::mutex> held(fake_.mutex_);
    closed_ = true;
    ++fake_.closed_;
  }

 private:
  FakePortalClient(FakePortal& fake, ConfigMap* config) : fake_(fake), config_(config) { made(); }

  void made() {
    std::lock_guard<std::mutex> held(fake_.mutex_);
    ++fake_.clients_;
    fake_.configs_.push_back(*config_);
  }

  portal::BatchResult run_batch(const std::string& kind, const std::string& call,
                                const nlohmann::json& items, const portal::BatchProgress& progress,
                                const portal::BatchOptions& options) {
    fake_.enter(call, true);
    decltype(fake_.batch) whole;
    decltype(fake_.batch_item) each;
    {
      std::lock_guard<std::mutex> held(fake_.mutex_);
      fake_.batches_.push_back({kind, items, options});
      whole = fake_.batch;
      each = fake_.batch_item;
    }
    // Outside the lock: the answers and the progress callback may read the records.
    if (whole) return whole(kind, items);
    portal::BatchResult out;
    int position = 0;
    for (const auto& item : items) {
      if (options.should_stop && options.should_stop()) {
        out.push_back({item, false, portal::STOPPED_REASON});
        if (progress) progress(++position, portal::item_text(item, "to_member"), false, out.back().reason);
        continue;
      }
      out.push_back(each ? each(kind, item) : portal::BatchItemResult{item, true, ""});
      if (progress)
        progress(++position, portal::item_text(item, "to_member"), out.back().ok,
                 out.back().reason);
    }
    return out;
  }

  FakePortal& fake_;
  ConfigMap own_;
  ConfigMap* config_;
  std::atomic<bool> closed_{false};
};

inline std::function<std::unique_ptr<portal::PortalClient>(ConfigMap&)> FakePortal::factory() {
  return [this](ConfigMap& config) -> std::unique_ptr<portal::PortalClient> {
    return FakePortalClient::over(*this, config);
  };
}

inline std::shared_ptr<FakePortalClient> FakePortal::make_client(ConfigMap settings) {
  return std::make_shared<FakePortalClient>(*this, std::move(settings));
}

}  // namespace kestrano::testing
