/*
 * Gives the shell inert background features and a fixed schedule clock, then photographs the
 * automation pages, the schedule windows and the guide. The preparation has to run before the
 * first dashboard is built. Screens that can change language while open go once through the
 * caller's camera, which switches the languages itself. The detail and editor windows are instead
 * opened, saved and deleted once per language here. Windows and pages are found by object name, so
 * a name changed in the interface must change here too.
 */
#include "app/gallery_automation.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/background_mode.h"
#include "app/bni_app.h"
#include "app/localize.h"
#include "app/navigator.h"
#include "app/schedule_editor.h"
#include "app/schedule_page.h"
#include "app/schedule_runner.h"
#include "app/scrollable_frame.h"
#include "app/tray_icon.h"
#include "automation/local_time.h"
#include "automation/schedule_entry.h"
#include "core/clock.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

// Reports that there is no notification area and ignores every other call; the callback given to
// show() is dropped.
class NoNotificationArea : public TrayBackend {
 public:
  bool available() const override { return false; }
  void set_icon(const QIcon&) override {}
  void set_tooltip(const QString&) override {}
  void set_menu(QMenu*) override {}
  void show(std::function<void()>) override {}
  void hide() override {}
};

// Never writes the member's real log-in items.
class GalleryAutostart : public automation::Autostart {
 public:
  bool is_enabled() const override { return enabled_; }
  automation::AutostartResult install() override {
    enabled_ = true;
    return {true, ""};
  }
  automation::AutostartResult uninstall() override {
    enabled_ = false;
    return {true, ""};
  }

 private:
  // Starts true so that the log-in item reads as installed. Both operations only flip this flag
  // and report success.
  bool enabled_ = true;
};

// Monday 08:00 thank-you runs, a Monday evening referral batch, a one-to-one switched off and
// a Friday run on the second page. Names, templates and topics are the gallery's chapter.
std::vector<automation::ScheduleEntry> gallery_schedules() {
  // Weekdays count from Monday as 0, so [4] is Friday. The order matters: the index constants
  // below point into this list.
  const ConfigMap list = ConfigMap::parse(R"([
    {"enabled": true, "time": "08:00", "weekdays": [0, 1, 2, 3, 4], "task": "thank_you_full_auto"},
    {"enabled": true, "time": "18:30", "weekdays": [0], "task": "create_referral",
     "cr_targets": ["許雅雯 Vivian Hsu", "周冠宇 Ryan Chou"],
     "cr_cross_targets": [["高詩婷 Stella Kao", "晨光牙醫診所", "信義分會"]],
     "cr_template_label": "保險規劃｜王太太"},
    {"enabled": false, "time": "12:00", "weekdays": [2], "task": "one_to_one",
     "o2o_targets": ["王建宏 David Wang", "李承翰 Henry Lee", "楊博文 Brian Yang"],
     "o2o_topic_label": "每月例行一對一"},
    {"enabled": true, "time": "17:00", "weekdays": [4], "task": "thank_you_full_auto"}
  ])");
  std::vector<automation::ScheduleEntry> entries;
  for (const ConfigMap& map : list) entries.push_back(automation::ScheduleEntry::from_map(map));
  return entries;
}

// Positions in gallery_schedules(), one for each kind of task. The fourth entry repeats the first
// one's task, so it needs no constant.
constexpr std::size_t THANK_YOU_ENTRY = 0;
constexpr std::size_t REFERRAL_ENTRY = 1;
constexpr std::size_t ONE_TO_ONE_ENTRY = 2;

// Hidden windows are passed over, so a window that was closed but not yet deleted is not taken for
// the new one. Returns null when nothing matches, which lets callers poll it.
QWidget* shown_window(const char* name) {
  const QString wanted = QString::fromLatin1(name);
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == wanted && window->isVisible()) return window;
  return nullptr;
}

void switch_language(std::string_view locale) {
  i18n::set_locale(locale);
  refresh_all_windows();
  settle_until([] { return true; });
}

// Windows whose names, counts and days are written once as data: opened anew in each
// language. `open` shows the window called `name`; `arrange` (may be empty) gets it before the
// picture.
void shoot_window_each(const GalleryCamera& camera, const std::string& screen, const char* name,
                       const std::function<void()>& open,
                       const std::function<void(QWidget*)>& arrange = {}) {
  for (std::string_view locale : i18n::SUPPORTED_LOCALES) {
    switch_language(locale);
    open();
    QWidget* window = nullptr;
    // The condition stores what it finds, so `window` holds the result of the last poll; null
    // afterwards means the window never appeared.
    settle_until([&] { return (window = shown_window(name)) != nullptr; });
    if (window == nullptr) {
      std::fprintf(stderr, "%s did not open\n", name);
      continue;
    }
    if (arrange) {
      arrange(window);
      settle_until([] { return true; });
    }
    camera.save(window, screen, locale);
    // Deleted now: the schedule page opens no second editor while one is left.
    QPointer<QWidget> closing(window);
    // Closing may already destroy the window. The QPointer then turns null and the delete does
    // nothing; otherwise the delete frees it.
    window->close();
    delete closing.data();
  }
  switch_language("zh_TW");
}

QTabWidget* automation_pages(BNIApp& shell) {
  // The tab of the dashboard shown now: earlier dashboards linger until deleted.
  QWidget* automation = shell.pages().main_tab("automation");
  return automation ? automation->findChild<QTabWidget*>(QStringLiteral("automationTabs"))
                    : nullptr;
}

// Also brings the page to the front. Returns null when the tabs or the page are not found, so
// callers must check.
QWidget* automation_page(BNIApp& shell, const char* name) {
  QTabWidget* pages = automation_pages(shell);
  if (pages == nullptr) return nullptr;
  QWidget* page = pages->findChild<QWidget*>(QString::fromLatin1(name));
  if (page != nullptr) pages->setCurrentWidget(page);
  return page;
}

}  // namespace

void prepare_gallery_automation(BNIApp& shell) {
  shell.use_background(std::make_unique<BackgroundMode>(
      shell.settings(),
      BackgroundMode::Parts{.make_inhibitor = [] { return nullptr; },
                            .autostart = std::make_unique<GalleryAutostart>(),
                            .tray_backend = std::make_unique<NoNotificationArea>()}));
  auto clock = std::make_shared<core::FakeClock>();
  // Sunday 15 March 2026, 10:00: every enabled entry runs on weekdays only.
  clock->set_wall(automation::utc_instant({2026, 3, 15, 10, 0, 0}));
  shell.schedules().set_time(clock, automation::utc_local);
}

void shoot_automation_screens(BNIApp& shell, const GalleryCamera& camera) {
  // Saved before the dashboard is shown, so that its schedule page has these entries to list.
  shell.schedules().save_schedules(gallery_schedules());
  shell.pages().show_dashboard();
  shell.pages().select_main_tab("automation");
  settle_until([] { return true; });
  QWidget* window = shell.host().window();

  if (QWidget* page = automation_page(shell, "backgroundModePage")) {
    if (auto* more = page->findChild<QPushButton*>(QStringLiteral("toggleSwitchesButton")))
      more->click();
    camera.shoot(window, "automation-background", {});
  }

  auto* schedules = qobject_cast<SchedulePage*>(automation_page(shell, "schedulePage"));
  // Everything below works through this page, so the function stops here, while a missing
  // background page costs only its own picture.
  if (schedules == nullptr) {
    std::fprintf(stderr, "no schedule page\n");
    return;
  }
  schedules->set_page(0);
  camera.shoot(window, "automation-schedules", {});

  shoot_window_each(camera, "schedule-detail", "scheduleDetailWindow",
                    [schedules] { schedules->toggle_expand_schedule(REFERRAL_ENTRY); });
  const std::pair<std::size_t, const char*> editors[] = {
      {THANK_YOU_ENTRY, "schedule-editor-thank-you"},
      {REFERRAL_ENTRY, "schedule-editor-referral"},
      {ONE_TO_ONE_ENTRY, "schedule-editor-one-to-one"}};
  // All three editors share one window name, so each must be gone before the next opens;
  // shoot_window_each sees to that.
  for (const auto& [entry, screen] : editors)
    shoot_window_each(
        camera, screen, "scheduleEditor",
        [schedules, entry] { schedules->open_schedule_editor(entry); },
        [entry](QWidget* editor) {
          // The partners by chapter sit below the chapter's members.
          if (entry != REFERRAL_ENTRY) return;
          // The maximum is only meaningful once the editor is laid out; `arrange` runs after the
          // window has become visible.
          for (QWidget* widget : editor->findChildren<QWidget*>())
            if (auto* body = dynamic_cast<ScrollableFrame*>(widget))
              body->vertical_bar()->setValue(body->vertical_bar()->maximum());
        });

  QPushButton* demo = nullptr;
  if (QTabWidget* pages = automation_pages(shell))
    demo = pages->findChild<QPushButton*>(QStringLiteral("scheduleDemoButton"));
  if (demo != nullptr) {
    demo->click();
    settle_until([] { return shown_window("scheduleGuide") != nullptr; });
    // Looked up again because the wait can end without the guide. Unlike the editors, it stays
    // open while the camera goes through the languages.
    if (QWidget* guide = shown_window("scheduleGuide")) {
      camera.shoot(guide, "schedule-guide", {});
      QPointer<QWidget> closing(guide);
      guide->close();
      delete closing.data();
    }
  }
  shell.pages().show_dashboard();
}

}  // namespace kestrano::app
