/*
 * Takes the pictures of the traffic tab and of thank-you runs caught half-way. For the traffic
 * screens it types figures into the entries, recalculates and switches tabs. For the thank-you
 * runs it holds the fake portal at a chosen moment, pumps events until the run is seen waiting
 * there, saves the picture and lets the run go on. Each language has its own portal and session,
 * signed out before the next begins.
 */
#include "app/gallery_workspace.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <condition_variable>
#include <mutex>

#include "app/bni_app.h"
#include "app/gallery_support.h"
#include "app/localize.h"
#include "app/navigator.h"
#include "app/settings.h"
#include "app/thank_you_workspace.h"
#include "app/traffic_light.h"
#include "i18n/translator.h"
#include "support/fake_portal.h"

namespace kestrano::app {
namespace {

// A portal that answers from fixtures and can hold a run at a chosen submit, so that it is
// caught half-way.
struct GalleryPortal {
  kestrano::testing::FakePortal fake;
  std::mutex mutex;
  std::condition_variable gate;
  int submits = 0;
  int hold_at_submit = -1;
  bool held = false;
  bool waiting = false;

  // The callback keeps a pointer to this object, so the object must stay where it is for as long
  // as a client may submit.
  GalleryPortal() {
    fake.submit = [this](const portal::TrackingRow& row) {
      std::unique_lock<std::mutex> lock(mutex);
      // Counts from one: with hold_at_submit at 4 the first three submits pass and the fourth
      // closes the gate. The default of -1 matches no count, so nothing is held.
      if (++submits == hold_at_submit) held = true;
      waiting = held;
      // The wait gives up the mutex while it sleeps, which lets submit_waiting and release take it
      // from the other thread. The condition is tested again on waking, so a stray wake-up does
      // not let the row through.
      gate.wait(lock, [this] { return !held; });
      waiting = false;
      // This is the third of the fixture rows, so a run sent in their order already shows a
      // failure when it is held at the fourth.
      if (row.name == "陳美玲")
        return portal::SubmitResult{false, "BNI 顯示：金額欄位必填", false, std::nullopt};
      return portal::SubmitResult{true, "", false, std::nullopt};
    };
  }
  bool submit_waiting() {
    std::lock_guard<std::mutex> lock(mutex);
    return waiting;
  }
  void release() {
    {
      // Both values change under the mutex that the waiting submit tests them with; the notice
      // follows once the lock is gone, so the woken thread can take it.
      std::lock_guard<std::mutex> lock(mutex);
      held = false;
      hold_at_submit = -1;
    }
    gate.notify_all();
  }
};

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
    GalleryPortal gallery;
    gallery.fake.pending = fixture_rows();
    shell.portal().adopt(gallery.fake.make_client(shell.settings().snapshot()));
    // The automatic run, held while the fourth row is being sent.
    gallery.hold_at_submit = 4;
    shell.pages().open_workspace("thank_you");
    auto* workspace = qobject_cast<ThankYouWorkspace*>(shell.pages().current());
    workspace->start_full_auto();
    settle_until([&] { return gallery.submit_waiting(); });
    save("thank-you-auto", locale);
    gallery.release();
    settle_until([&] { return !shell.portal().busy(); });
    save("thank-you-done", locale);

    // Held before the workspace opens and the run starts, so that its loading cannot finish before
    // the picture is taken.
    gallery.fake.hold();
    shell.pages().open_workspace("thank_you");
    workspace = qobject_cast<ThankYouWorkspace*>(shell.pages().current());
    workspace->start_semi_auto();
    settle_until([&] { return gallery.fake.waiting_inside() > 0; });
    save("thank-you-loading", locale);
    {
      // The rows are removed under the fake's own lock while the call is still held inside, so the
      // run finds nothing pending when it is released.
      auto held = gallery.fake.lock();
      gallery.fake.pending.clear();
    }
    gallery.fake.release();
    settle_until([&] { return !shell.portal().busy(); });
    save("thank-you-empty", locale);
    // The client goes before the portal it reports to.
    shell.portal().sign_out();
    settle_until([&] { return !shell.portal().busy(); });
  }
  i18n::set_locale("zh_TW");
  refresh_all_windows();
}

// The traffic tab's widget called `name`; a rebuilt tab leaves its old widgets behind hidden
// until they are deleted, so only shown ones count.
template <typename T>
T* traffic_widget(BNIApp& shell, const QString& name) {
  TrafficLightSection* traffic = shell.pages().traffic_light();
  if (!traffic) return nullptr;
  // isHidden() speaks of the widget itself, not of its parents. An entry on a tab page that is not
  // in front therefore still counts, where isVisible() would turn it down.
  for (T* widget : traffic->findChildren<T*>(name))
    if (!widget->isHidden()) return widget;
  return nullptr;
}

void fill_figures(BNIApp& shell, const std::map<std::string, std::string>& figures) {
  // With a condition that already holds, only the ten closing rounds run, about 100 ms: time for a
  // rebuilt tab to settle before its entries are looked up.
  settle_until([] { return true; });
  for (const auto& [key, text] : figures)
    if (auto* entry = traffic_widget<QLineEdit>(shell, qs("trafficEntry_" + key)))
      entry->setText(qs(text));
  if (TrafficLightSection* traffic = shell.pages().traffic_light()) traffic->tl_recalculate();
}

void show_traffic_tab(BNIApp& shell, int inner) {
  shell.pages().select_main_tab("traffic");
  if (auto* tabs = traffic_widget<QTabWidget>(shell, QStringLiteral("trafficTabs")))
    tabs->setCurrentIndex(inner);
}

void shoot_traffic(BNIApp& shell, const ShootScreen& shoot) {
  shell.pages().show_dashboard();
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

  if (TrafficLightSection* traffic = shell.pages().traffic_light())
    traffic->apply_scoring_version("taichung_2025", shell.settings().session_email());
  // Filled in after the change of scoring version, since this version's attendance is entered as
  // absences and not as a percentage.
  fill_figures(shell, {{"attendance_absences", "1"}});
  show_traffic_tab(shell, 0);
  shoot("traffic-2025");
}

}  // namespace

void shoot_workspace_screens(BNIApp& shell, const ShootScreen& shoot, const SaveScreen& save) {
  shoot_traffic(shell, shoot);
  shoot_thank_you_runs(shell, save);
  shell.pages().show_dashboard();
}

}  // namespace kestrano::app
