#include "app/gallery_workspace.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "app/bni_app.h"
#include "app/localize.h"
#include "app/thank_you_workspace.h"
#include "app/traffic_light.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

// A portal session that answers from fixtures and can be held at a chosen call, so that a
// run is caught half-way.
class GallerySession : public PortalSession {
 public:
  void close() override {}
  void refresh_settings(const ConfigMap&) override {}
  bool is_on_tracking_sheet() override { return true; }
  portal::Outcome enter_tracking_sheet() override { return portal::Outcome::success(); }
  std::vector<portal::TrackingRow> fetch_pending() override {
    wait_if_held();
    std::lock_guard<std::mutex> lock(mutex_);
    return pending;
  }
  portal::SubmitResult submit_one(const portal::TrackingRow& row,
                                  const portal::ThankYouOverrides&) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (++submits_ == hold_at_submit) held_ = true;
    }
    wait_if_held();
    if (row.name == "陳美玲") return {false, "BNI 顯示：金額欄位必填", false, std::nullopt};
    return {true, "", false, std::nullopt};
  }
  std::map<std::string, double> fetch_palms_stats(int) override { return {}; }

  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
      hold_at_submit = -1;
    }
    gate_.notify_all();
  }
  bool waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }

  std::vector<portal::TrackingRow> pending;
  int hold_at_submit = -1;

 private:
  void wait_if_held() {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_ = held_;
    gate_.wait(lock, [this] { return !held_; });
    waiting_ = false;
  }
  std::mutex mutex_;
  std::condition_variable gate_;
  bool held_ = false;
  bool waiting_ = false;
  int submits_ = 0;
};

void settle_until(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

std::vector<portal::TrackingRow> fixture_rows() {
  std::vector<portal::TrackingRow> rows;
  for (const char* name : {"林大華", "王小明", "陳美玲", "張志強", "李育成", "黃淑芬"}) {
    portal::TrackingRow row;
    row.name = name;
    row.status = "尚未聯絡";
    row.status_category = "not_contacted";
    rows.push_back(row);
  }
  return rows;
}

// Log lines are translated as they are written, so each language gets its own run.
void shoot_thank_you_runs(BNIApp& shell, const SaveScreen& save) {
  for (std::string_view locale : i18n::SUPPORTED_LOCALES) {
    i18n::set_locale(locale);
    refresh_all_windows();
    auto session = std::make_shared<GallerySession>();
    shell.bot = session;
    session->pending = fixture_rows();
    // The automatic run, held while the fourth row is being sent.
    session->hold_at_submit = 4;
    shell.thank_you().start_full_auto();
    settle_until([&] { return session->waiting(); });
    save("thank-you-auto", locale);
    session->release();
    settle_until([&] { return !shell.portal_lane_busy(); });
    save("thank-you-done", locale);

    session->hold();
    shell.thank_you().start_semi_auto();
    settle_until([&] { return session->waiting(); });
    save("thank-you-loading", locale);
    session->pending.clear();
    session->release();
    settle_until([&] { return !shell.portal_lane_busy(); });
    save("thank-you-empty", locale);
  }
  i18n::set_locale("zh_TW");
  refresh_all_windows();
  shell.bot.reset();
}

// The traffic tab's widget called `name`; a rebuilt tab leaves its old widgets behind hidden
// until they are deleted, so only shown ones count.
template <typename T>
T* traffic_widget(BNIApp& shell, const QString& name) {
  if (!shell.traffic_light()) return nullptr;
  for (T* widget : shell.traffic_light()->findChildren<T*>(name))
    if (!widget->isHidden()) return widget;
  return nullptr;
}

void fill_figures(BNIApp& shell, const std::map<std::string, std::string>& figures) {
  settle_until([] { return true; });
  for (const auto& [key, text] : figures)
    if (auto* entry = traffic_widget<QLineEdit>(shell, qs("trafficEntry_" + key)))
      entry->setText(qs(text));
  if (shell.traffic_light()) shell.traffic_light()->tl_recalculate();
}

void show_traffic_tab(BNIApp& shell, int inner) {
  shell.select_main_tab("traffic");
  if (auto* tabs = traffic_widget<QTabWidget>(shell, QStringLiteral("trafficTabs")))
    tabs->setCurrentIndex(inner);
}

void shoot_traffic(BNIApp& shell, const ShootScreen& shoot) {
  shell.show_mode_screen();
  // A yellow total: most metrics part-way, one at full marks.
  fill_figures(shell, {{"attendance_pct", "96"},
                       {"training_hours", "6"},
                       {"one_to_one_count", "14"},
                       {"referrals_given", "18"},
                       {"visitors_count", "3"},
                       {"visitors_joined", "0"},
                       {"tyfcb_amount", "312,000"}});
  show_traffic_tab(shell, 0);
  shoot("traffic-2026");
  show_traffic_tab(shell, 1);
  if (auto* list = traffic_widget<QListWidget>(shell, QStringLiteral("trafficStandardList")))
    list->setCurrentRow(2);
  shoot("traffic-standards");
  show_traffic_tab(shell, 2);
  shoot("traffic-advice");

  if (shell.traffic_light())
    shell.traffic_light()->apply_scoring_version("taichung_2025",
                                                 shell.config()["login"].value("email", ""));
  fill_figures(shell, {{"attendance_absences", "1"}});
  show_traffic_tab(shell, 0);
  shoot("traffic-2025");
}

}  // namespace

void shoot_workspace_screens(BNIApp& shell, const ShootScreen& shoot, const SaveScreen& save) {
  shoot_traffic(shell, shoot);
  shoot_thank_you_runs(shell, save);
  shell.show_mode_screen();
}

}  // namespace kestrano::app
