/*
 * Answers portal calls from fields that a test fills in, and leaves counters and copies behind for
 * it to check. Fetches, submits and the two reads first pass a gate that hold() shuts and
 * release() opens, and only then lock the data mutex. A call stopped at the gate thus leaves the
 * data free for the test to inspect. The atomic flags go round both locks.
 */
#pragma once
// A portal session without a browser: a scripted pending list and a record of every submit.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/portal_session.h"

namespace kestrano::app::testing {

struct Submitted {
  portal::TrackingRow row;
  portal::ThankYouOverrides overrides;
};

class StubSession : public PortalSession {
 public:
  // Only sets the flag: a call stopped at the gate still needs release() before its thread can go
  // on.
  void close() override { closed = true; }
  void refresh_settings(const ConfigMap& shell_settings) override {
    std::lock_guard<std::mutex> lock(mutex);
    settings = settings_keeping_login(settings, shell_settings);
  }
  bool is_on_tracking_sheet() override { return on_sheet; }
  portal::Outcome enter_tracking_sheet() override {
    if (sheet_fails) return portal::Outcome::failure("no sheet");
    on_sheet = true;
    return portal::Outcome::success();
  }
  std::vector<portal::TrackingRow> fetch_pending() override {
    hold_if_asked();
    std::lock_guard<std::mutex> lock(mutex);
    ++fetches;
    if (!fetch_error.empty()) throw std::runtime_error(fetch_error);
    return pending;
  }
  portal::SubmitResult submit_one(const portal::TrackingRow& row,
                                  const portal::ThankYouOverrides& overrides) override {
    hold_if_asked();
    std::lock_guard<std::mutex> lock(mutex);
    // The row is recorded before either failure is considered, so refused and throwing submits
    // also appear in submissions(). If both fields name the same row, the exception wins.
    submitted.push_back({row, overrides});
    if (row.name == throw_on) throw std::runtime_error("browser gone");
    if (row.name == fail_on) return {false, "portal said no", false, std::nullopt};
    return {true, "", false, std::nullopt};
  }

  std::map<std::string, double> fetch_palms_stats(int months) override {
    hold_if_asked();
    std::lock_guard<std::mutex> lock(mutex);
    ++palms_fetches;
    last_months = months;
    return palms;
  }

  BniIdentity extract_bni_identity() override {
    hold_if_asked();
    std::lock_guard<std::mutex> lock(mutex);
    ++identity_reads;
    return identity;
  }

  // While held, every fetch and submit waits for release().
  void hold() {
    std::lock_guard<std::mutex> lock(gate_mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(gate_mutex_);
      held_ = false;
    }
    // Notified after the inner scope has freed the gate mutex, so woken threads can take it at
    // once.
    gate_.notify_all();
  }
  // How many calls are waiting inside the session.
  int waiting_inside() {
    std::lock_guard<std::mutex> lock(gate_mutex_);
    return waiting_;
  }
  std::vector<Submitted> submissions() {
    std::lock_guard<std::mutex> lock(mutex);
    return submitted;
  }

  // Guards the plain data fields below. A test that touches them while another thread is using the
  // session has to lock it too; submissions() does so and returns a copy.
  std::mutex mutex;
  ConfigMap settings = ConfigMap::object();
  std::vector<portal::TrackingRow> pending;
  std::vector<Submitted> submitted;
  std::string fetch_error, fail_on, throw_on;
  int fetches = 0;
  std::map<std::string, double> palms;
  int palms_fetches = 0;
  int last_months = 0;
  BniIdentity identity;
  int identity_reads = 0;
  std::atomic<bool> on_sheet{true};
  std::atomic<bool> sheet_fails{false};
  std::atomic<bool> closed{false};

 private:
  void hold_if_asked() {
    std::unique_lock<std::mutex> lock(gate_mutex_);
    ++waiting_;
    // The condition is checked again after each wake-up, so a spurious one does not let a call
    // through. With the gate open, the count rises and falls under one lock and waiting_inside()
    // never sees it.
    gate_.wait(lock, [this] { return !held_; });
    --waiting_;
  }
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool held_ = false;
  int waiting_ = 0;
};

}  // namespace kestrano::app::testing
