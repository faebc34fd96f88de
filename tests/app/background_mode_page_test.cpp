// Background mode: the switches page, the tray icon and the mode that owns them, on a fake sleep
// lock, start-at-log-in item and notification area.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/background_mode.h"
#include "app/background_mode_page.h"
#include "app/localize.h"
#include "app/palette.h"
#include "app/tray_icon.h"
#include "app_support.h"
#include "core/config_store.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using testing::ShellFixture;

// What the fakes did, in order, across all of them.
using Events = std::vector<std::string>;

// Stands in for the system's sleep lock. With `works` false a start is refused and the lock is
// never held, which is how the tests play a machine without one. Calls go into the Events list
// shared with FakeTray, so the order between the two can be compared.
class FakeInhibitor : public automation::SleepInhibitor {
 public:
  FakeInhibitor(Events& events, bool works) : events_(events), works_(works) {}
  bool start() override {
    events_.push_back("inhibitor start");
    // Starting again while held keeps the lock and reports true. With works_ false, active_ stays
    // false however often start() is called.
    active_ = active_ || works_;
    return active_;
  }
  // Logged and reported as a success even when no lock was held, so a superfluous stop would still
  // show up in the events.
  bool stop() override {
    events_.push_back("inhibitor stop");
    active_ = false;
    return true;
  }
  bool is_active() const override { return active_; }

 private:
  Events& events_;
  bool works_;
  bool active_ = false;
};

// Start-at-log-in item held in memory. Its two flags are public because the fixture presets them
// and the tests read `enabled` back after the mode has taken ownership of the object.
class FakeAutostart : public automation::Autostart {
 public:
  bool enabled = false;
  bool fails = false;
  bool is_enabled() const override { return enabled; }
  automation::AutostartResult install() override { return change(true); }
  automation::AutostartResult uninstall() override { return change(false); }

 private:
  // A refusal returns before `enabled` is touched, so the item keeps its old state. With enabled
  // and fails both true, uninstall() gives {false, "uninstall refused"} and is_enabled() stays
  // true. The page shows this text as the message of its box.
  automation::AutostartResult change(bool on) {
    if (fails) return {false, on ? "install refused" : "uninstall refused"};
    enabled = on;
    return {true, on ? "installed" : "uninstalled"};
  }
};

// Notification area that keeps what it is handed instead of drawing it. `is_available` can be
// changed after construction, so a test can take the area away while a page is already open.
class FakeTray : public TrayBackend {
 public:
  explicit FakeTray(Events& events) : events_(events) {}
  bool is_available = true;
  bool shown = false;
  QString tip;
  // Not owned here, and replaced by each set_menu(). Read it afresh after a language change
  // instead of keeping the pointer.
  QMenu* menu = nullptr;
  QIcon icon;
  // Kept from show() so that a test can call it in place of a click on the icon.
  std::function<void()> activated;

  bool available() const override { return is_available; }
  void set_icon(const QIcon& i) override { icon = i; }
  void set_tooltip(const QString& text) override { tip = text; }
  void set_menu(QMenu* m) override { menu = m; }
  void show(std::function<void()> on_activated) override {
    activated = std::move(on_activated);
    shown = true;
  }
  // Logs the call for the shutdown order test; show() leaves no entry.
  void hide() override {
    events_.push_back("tray hide");
    shown = false;
  }

 private:
  Events& events_;
};

// What differs from a machine where everything works and the start-at-log-in item is off. Tests
// fill it with designated initializers, which must follow the order of these members.
struct Setup {
  std::string config = "login: {}\n";
  bool tray_available = true;
  bool inhibitor_works = true;
  bool autostart_enabled = false;
  bool autostart_fails = false;
};

// A shell for the host, the mode over fakes, and the page in a window of its own.
class BackgroundFixture {
 public:
  // The raw pointers to the fakes are taken before their unique_ptrs move into the mode's Parts.
  // From then on the fixture merely observes them, so they must not be used once the mode has let
  // them go.
  explicit BackgroundFixture(const Setup& setup = {}) : shell(setup.config) {
    auto tray_backend = std::make_unique<FakeTray>(events);
    tray = tray_backend.get();
    tray->is_available = setup.tray_available;
    auto autostart_item = std::make_unique<FakeAutostart>();
    autostart = autostart_item.get();
    autostart->enabled = setup.autostart_enabled;
    autostart->fails = setup.autostart_fails;
    // Copied because `setup` may refer to a temporary that is gone by the time the mode calls its
    // inhibitor factory. The factory also captures `this` to reach `events`, so the fixture must
    // stay where it is while the mode lives.
    const bool works = setup.inhibitor_works;
    mode = std::make_unique<BackgroundMode>(
        shell.settings(),
        BackgroundMode::Parts{
            .make_inhibitor = [this,
                               works] { return std::make_unique<FakeInhibitor>(events, works); },
            .autostart = std::move(autostart_item),
            .tray_backend = std::move(tray_backend)});
  }

  // Kept apart from the constructor so that a test can first call start_from_settings() or sign
  // in, and the page then opens on that state. The window is the page's parent and deletes it; a
  // second call replaces both.
  BackgroundModePage* build_page() {
    window = std::make_unique<QWidget>();
    page = new BackgroundModePage(shell.host(), *mode, window.get());
    return page;
  }
  // Searches the page's own window, not the shell's main window. A missing widget is recorded as a
  // failure but the test goes on, so callers still check for null. To expect that a widget is
  // absent, call shell.named() directly.
  template <typename T>
  T* named(const char* name) {
    T* found = shell.named<T>(name, window.get());
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // QAbstractButton::click() toggles a check box as a user would, and does nothing on a disabled
  // button.
  void click(const char* name) {
    if (auto* button = named<QAbstractButton>(name)) button->click();
  }
  bool checked(const char* name) {
    auto* box = named<QCheckBox>(name);
    return box != nullptr && box->isChecked();
  }
  QString status() { return named<QLabel>("backgroundStatus")->text(); }
  // Reads config.yaml from disk again on each call, so it shows what was saved, whereas
  // shell.settings() shows what the running program holds.
  ConfigMap file() { return read_config_file(shell.config_path()); }

  // The order of these members matters. `mode` is built on the shell's settings, and destruction
  // runs backwards: the window with its page goes before the mode the page refers to, and `events`
  // goes last because the fakes hold a reference to it.
  Events events;
  ShellFixture shell;
  FakeTray* tray = nullptr;
  FakeAutostart* autostart = nullptr;
  std::unique_ptr<BackgroundMode> mode;
  std::unique_ptr<QWidget> window;
  BackgroundModePage* page = nullptr;
};

const char* const SWITCHES[] = {"headlessCheck", "trayCheck", "autostartCheck",
                                "preventSleepCheck"};

TEST(BackgroundModePage, UnavailableTrayIsOffDisabledAndExplained) {
  BackgroundFixture f(
      {.config = "login: {}\nbackground:\n  tray_enabled: true\n", .tray_available = false});
  // Runs before the page is built, as at program start. The saved tray_enabled: true must not
  // count as a running tray when the area is missing.
  f.mode->start_from_settings();
  EXPECT_FALSE(f.mode->tray_running());
  EXPECT_FALSE(f.mode->closes_to_tray());
  f.build_page();
  auto* tray = f.named<QCheckBox>("trayCheck");
  ASSERT_NE(tray, nullptr);
  EXPECT_FALSE(tray->isEnabled());
  EXPECT_FALSE(tray->isChecked());
  EXPECT_EQ(text_source(tray), "縮到工具列（目前環境不支援）");
  f.click("trayReasonButton");
  ASSERT_EQ(f.shell.boxes.size(), 1u);
  EXPECT_EQ(f.shell.boxes[0].kind, BoxKind::Information);
  EXPECT_EQ(f.shell.boxes[0].title, "背景模式");
  // The reason depends on the platform the test runs on. Where it is empty the box falls back to a
  // general sentence; on Linux it must name AppIndicator and have a translation.
  const std::string reason = TrayIcon::unavailable_reason();
  EXPECT_EQ(f.shell.boxes[0].message, reason.empty() ? "目前環境不支援工具列常駐" : reason);
#if defined(Q_OS_LINUX)
  EXPECT_NE(reason.find("AppIndicator"), std::string::npos) << "says where a tray comes from";
  EXPECT_TRUE(i18n::has_literal(reason)) << "the reason is translated";
#endif
}

TEST(BackgroundModePage, AvailableTrayHasNoReasonButton) {
  BackgroundFixture f;
  f.build_page();
  auto* tray = f.named<QCheckBox>("trayCheck");
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->isEnabled());
  EXPECT_EQ(text_source(tray), "縮到工具列（關閉視窗後持續執行）");
  // Asked of the shell fixture, since f.named() would report the expected null as a failure.
  EXPECT_EQ(f.shell.named<QPushButton>("trayReasonButton", f.window.get()), nullptr);
}

// One feature that cannot start must not hold back the others. The refused lock raises no error
// box of its own: it is missing from the list of enabled features, its switch stays off and
// prevent_sleep is saved as false.
TEST(BackgroundModePage, EnableAllWithFailingSleepLockTurnsOnTheOtherThree) {
  BackgroundFixture f({.inhibitor_works = false});
  f.build_page();
  f.click("enableAllButton");
  EXPECT_TRUE(f.checked("headlessCheck"));
  EXPECT_TRUE(f.checked("trayCheck"));
  EXPECT_TRUE(f.checked("autostartCheck"));
  EXPECT_FALSE(f.checked("preventSleepCheck"));
  EXPECT_TRUE(f.tray->shown);
  EXPECT_TRUE(f.autostart->enabled);
  ASSERT_EQ(f.shell.boxes.size(), 1u);
  EXPECT_EQ(f.shell.boxes[0].title, "背景模式已啟用");
  EXPECT_EQ(f.shell.boxes[0].message,
            "已啟用:headless、tray、自動啟動\n\n提示:headless 要重新登入才生效;其他設定即時生效。");
  const ConfigMap file = f.file();
  EXPECT_EQ(file["browser"]["headless"], true);
  EXPECT_EQ(file["background"]["tray_enabled"], true);
  EXPECT_EQ(file["background"]["prevent_sleep"], false);
  EXPECT_EQ(f.status(), QStringLiteral("🔧 部份啟用  |  ☀ Headless  ☀ Tray  ☀ 自動啟動  ○ 防睡眠"));
}

TEST(BackgroundModePage, AllOnIsGreenInEveryLanguage) {
  BackgroundFixture f;
  f.build_page();
  // The "partly enabled" heading also stands while Headless is still off; it does not mean that
  // something has been switched on.
  EXPECT_TRUE(f.status().startsWith(QStringLiteral("🔧 部份啟用  |  ○ Headless")));
  f.click("enableAllButton");
  for (const char* name : SWITCHES) EXPECT_TRUE(f.checked(name)) << name;
  EXPECT_TRUE(f.mode->sleep_inhibitor_active());
  EXPECT_EQ(f.status(),
            QStringLiteral("✅ 完整背景模式運作中  |  ☀ Headless  ☀ Tray  ☀ 自動啟動  ☀ 防睡眠"));
  EXPECT_TRUE(f.named<QLabel>("backgroundStatus")->styleSheet().contains(palette::GREEN));
  ASSERT_EQ(f.shell.boxes.size(), 1u);
  EXPECT_EQ(f.shell.boxes[0].message,
            "已啟用:headless、tray、自動啟動、防睡眠\n\n"
            "提示:headless 要重新登入才生效;其他設定即時生效。");

  i18n::set_locale("en");
  // The page lives in a window of its own, so that window is the one to refresh. The status line
  // is put together from several parts and must come out fully in the new language.
  refresh_widgets(f.window.get());
  EXPECT_EQ(f.status(), QStringLiteral("✅ Full background mode running  |  ☀ Headless  ☀ Tray  "
                                       "☀ Start at log-in  ☀ No sleep"));
}

// Three switches get their state from the config and the autostart one from its item. The tray and
// the lock must really be running before the page opens, hence start_from_settings() first;
// "enable all" then has nothing left to do and says so.
TEST(BackgroundModePage, EverythingAlreadyOnChangesNothing) {
  BackgroundFixture f({.config = "login: {}\nbrowser:\n  headless: true\nbackground:\n"
                                 "  tray_enabled: true\n  prevent_sleep: true\n",
                       .autostart_enabled = true});
  f.mode->start_from_settings();
  EXPECT_TRUE(f.mode->closes_to_tray());
  EXPECT_TRUE(f.mode->sleep_inhibitor_active());
  f.build_page();
  for (const char* name : SWITCHES) EXPECT_TRUE(f.checked(name)) << name;
  EXPECT_TRUE(f.status().startsWith(QStringLiteral("✅ 完整背景模式運作中")));
  f.click("enableAllButton");
  ASSERT_EQ(f.shell.boxes.size(), 1u);
  EXPECT_EQ(f.shell.boxes[0].title, "背景模式");
  EXPECT_EQ(f.shell.boxes[0].message, "全部已啟用,沒有變更。");
}

// The switch shows whether the lock is held, not what was saved: prevent_sleep is true in the
// file, yet the box is unchecked. A failure at start-up raises no message box.
TEST(BackgroundModePage, SleepLockThatFailsAtStartUpIsShownOff) {
  BackgroundFixture f(
      {.config = "login: {}\nbackground:\n  prevent_sleep: true\n", .inhibitor_works = false});
  f.mode->start_from_settings();
  EXPECT_FALSE(f.mode->sleep_inhibitor_active());
  f.build_page();
  EXPECT_FALSE(f.checked("preventSleepCheck"));
  EXPECT_TRUE(f.shell.boxes.empty());
}

TEST(BackgroundModePage, AutostartSwitchFollowsTheItemAndGoesBackOnFailure) {
  struct Case {
    const char* what;
    bool enabled, fails;
    bool checked_after;
    BoxKind kind;
    const char* title;
    const char* message;
  };
  // In the "uninstall fails" row the item is on and refuses changes: the click unchecks the box,
  // uninstall() is refused, and the box must return to checked, so checked_after is true.
  const Case cases[] = {
      {"install", false, false, true, BoxKind::Information, "自動啟動", "installed"},
      {"uninstall", true, false, false, BoxKind::Information, "自動啟動", "uninstalled"},
      {"install fails", false, true, false, BoxKind::Error, "自動啟動失敗", "install refused"},
      {"uninstall fails", true, true, true, BoxKind::Error, "自動啟動失敗", "uninstall refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackgroundFixture f({.autostart_enabled = c.enabled, .autostart_fails = c.fails});
    f.build_page();
    // The whole text is compared, because this switch's state lives in the start-at-log-in item
    // and must not be copied into the config.
    const std::string before = testing::file_text(f.shell.config_path());
    f.click("autostartCheck");
    EXPECT_EQ(f.checked("autostartCheck"), c.checked_after);
    EXPECT_EQ(f.autostart->enabled, c.checked_after);
    ASSERT_EQ(f.shell.boxes.size(), 1u);
    EXPECT_EQ(f.shell.boxes[0].kind, c.kind);
    EXPECT_EQ(f.shell.boxes[0].title, c.title);
    EXPECT_EQ(f.shell.boxes[0].message, c.message);
    EXPECT_EQ(f.status().contains(QStringLiteral("☀ 自動啟動")), c.checked_after);
    EXPECT_EQ(testing::file_text(f.shell.config_path()), before) << "nothing goes to config.yaml";
  }
}

TEST(BackgroundModePage, SwitchWhoseFeatureDoesNotStartGoesBackOffUnsaved) {
  struct Case {
    const char* name;
    const char* title;
    const char* message;
  };
  const Case cases[] = {
      {"trayCheck", "失敗", "無法啟動工具列圖示。請確認系統工具列(系統匣)可以使用。"},
      {"preventSleepCheck", "防睡眠失敗",
       "無法啟動防睡眠功能。可能是缺少 caffeinate(macOS)或權限不足。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both features are made to fail in each round, but the click reaches just the one under test.
    // The tray has to be available while the page is built: otherwise trayCheck would be disabled
    // and the click would do nothing.
    BackgroundFixture f({.inhibitor_works = false});
    f.build_page();
    // The notification area went away after the page was built.
    f.tray->is_available = false;
    const std::string before = testing::file_text(f.shell.config_path());
    f.click(c.name);
    EXPECT_FALSE(f.checked(c.name));
    ASSERT_EQ(f.shell.boxes.size(), 1u);
    EXPECT_EQ(f.shell.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(f.shell.boxes[0].title, c.title);
    EXPECT_EQ(f.shell.boxes[0].message, c.message);
    EXPECT_EQ(testing::file_text(f.shell.config_path()), before);
    EXPECT_FALSE(f.mode->closes_to_tray());
  }
}

TEST(BackgroundModePage, TraySwitchDecidesWhatClosingTheWindowDoes) {
  BackgroundFixture f;
  f.build_page();
  f.click("trayCheck");
  EXPECT_TRUE(f.tray->shown);
  EXPECT_TRUE(f.mode->closes_to_tray());
  EXPECT_EQ(f.file()["background"]["tray_enabled"], true);
  // The file and the settings in memory are checked separately, since a change that reached one of
  // them alone would show up late or be lost at the next start.
  EXPECT_TRUE(f.shell.settings().tray_enabled());
  f.click("trayCheck");
  EXPECT_FALSE(f.tray->shown);
  EXPECT_FALSE(f.mode->closes_to_tray());
  EXPECT_EQ(f.file()["background"]["tray_enabled"], false);
  EXPECT_FALSE(f.shell.settings().tray_enabled());
}

TEST(BackgroundModePage, SleepSwitchStartsAndStopsTheLock) {
  BackgroundFixture f;
  f.build_page();
  f.click("preventSleepCheck");
  EXPECT_TRUE(f.mode->sleep_inhibitor_active());
  EXPECT_EQ(f.file()["background"]["prevent_sleep"], true);
  f.click("preventSleepCheck");
  EXPECT_FALSE(f.mode->sleep_inhibitor_active());
  EXPECT_EQ(f.file()["background"]["prevent_sleep"], false);
  EXPECT_TRUE(f.shell.boxes.empty());
}

// Saving a switch must merge into the existing sections. Here wait_limit sits beside headless, and
// `note` beside the background switches, so replacing a whole section would lose them.
TEST(BackgroundModePage, SavingKeepsEveryOtherKey) {
  BackgroundFixture f({.config = "login: {}\nbrowser:\n  wait_limit: 7\nbackground:\n"
                                 "  note: kept\nremote:\n  enabled: false\n"});
  f.build_page();
  f.click("headlessCheck");
  ConfigMap file = f.file();
  EXPECT_EQ(file["browser"]["headless"], true);
  EXPECT_EQ(file["browser"]["wait_limit"], 7);
  EXPECT_EQ(file["background"]["note"], "kept");
  // The starting config has no tray_enabled, yet it reads back as false after a click on the
  // headless switch alone.
  EXPECT_EQ(file["background"]["tray_enabled"], false);
  EXPECT_EQ(file["remote"]["enabled"], false);
  EXPECT_TRUE(f.shell.settings().browser_headless());
  EXPECT_EQ(f.shell.settings().map()["background"]["note"], "kept");
  EXPECT_TRUE(f.status().contains(QStringLiteral("☀ Headless")));

  f.click("headlessCheck");
  file = f.file();
  EXPECT_EQ(file["browser"]["headless"], false);
  EXPECT_EQ(file["browser"]["wait_limit"], 7);
  EXPECT_FALSE(f.shell.settings().browser_headless());
}

// Headless mode takes effect at the next sign-in, so the note is of use just to someone who is
// signed in now. The sign-in therefore comes before the click.
TEST(BackgroundModePage, HeadlessNoteOnlyWhenSignedIn) {
  for (const bool signed_in : {false, true}) {
    SCOPED_TRACE(signed_in ? "signed in" : "signed out");
    BackgroundFixture f;
    testing::FakePortal portal;
    if (signed_in) f.shell.sign_in(portal);
    f.build_page();
    f.click("headlessCheck");
    if (!signed_in) {
      EXPECT_TRUE(f.shell.boxes.empty());
      continue;
    }
    ASSERT_EQ(f.shell.boxes.size(), 1u);
    EXPECT_EQ(f.shell.boxes[0].title, "提示");
    EXPECT_EQ(f.shell.boxes[0].message,
              "Headless 模式會在『下次重新登入』時生效。\n"
              "若想立刻套用,請按主畫面右上『登出』後再登入。");
  }
}

TEST(BackgroundModePage, HeadRowFoldsTheSwitchesAndOpensHelp) {
  BackgroundFixture f;
  std::string opened;
  // Takes the place of opening a real browser: it keeps the address and reports success.
  f.shell.shell().seams().open_browser = [&](const std::string& url) {
    opened = url;
    return true;
  };
  f.build_page();
  auto* switches = f.named<QWidget>("backgroundSwitches");
  auto* toggle = f.named<QPushButton>("toggleSwitchesButton");
  ASSERT_TRUE(switches != nullptr && toggle != nullptr);
  // isHidden() is used because the window is never shown. isVisible() would be false for folded
  // and unfolded switches alike, while isHidden() tells whether the widget itself was hidden.
  EXPECT_TRUE(switches->isHidden());
  EXPECT_EQ(text_source(toggle), "▼ 展開設定");
  toggle->click();
  EXPECT_FALSE(switches->isHidden());
  EXPECT_EQ(text_source(toggle), "▲ 收合");
  toggle->click();
  EXPECT_TRUE(switches->isHidden());
  EXPECT_EQ(text_source(toggle), "▼ 展開設定");

  f.click("backgroundHelpLink");
  EXPECT_NE(opened.find("#background"), std::string::npos) << opened;

  f.click("headlessHelpButton");
  ASSERT_EQ(f.shell.boxes.size(), 1u);
  EXPECT_EQ(f.shell.boxes[0].title, "無頭瀏覽器");
  const std::string& help = f.shell.boxes[0].message;
  // rfind() with position 0 can match at the very start alone, so a result of 0 means "starts
  // with". Together with the seven line breaks (eight lines) and the check of the last line, this
  // pins the shape of the help without repeating it in full.
  EXPECT_EQ(help.rfind("📘 無頭瀏覽器優缺利弊\n  優:不彈出視窗", 0), 0u) << help;
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 7);
  EXPECT_TRUE(help.ends_with("\n    才建議開啟。")) << help;
}

TEST(BackgroundModePage, EveryControlIsNamedForScreenReaders) {
  // Without a tray the page also has trayReasonButton, which is one of the names below.
  BackgroundFixture f({.tray_available = false});
  f.build_page();
  for (const char* name :
       {"enableAllButton", "toggleSwitchesButton", "backgroundHelpLink", "headlessHelpButton",
        "trayReasonButton", "headlessCheck", "trayCheck", "autostartCheck", "preventSleepCheck"}) {
    auto* control = f.named<QAbstractButton>(name);
    if (control == nullptr) continue;
    EXPECT_FALSE(control->accessibleName().isEmpty()) << name;
  }
}

TEST(BackgroundMode, CloseToTrayHidesTheWindowAndSaysSoOnTheIcon) {
  BackgroundFixture f;
  QSignalSpy hide(f.mode.get(), &BackgroundMode::hide_window_requested);
  // Until the icon runs there would be no way back to a hidden window, so the call must return
  // false and request nothing.
  EXPECT_FALSE(f.mode->on_close_to_tray()) << "without the icon, closing ends the program";
  EXPECT_EQ(hide.count(), 0);

  ASSERT_TRUE(f.mode->ensure_tray_started());
  EXPECT_TRUE(f.mode->ensure_tray_started()) << "a second start is no failure";
  EXPECT_EQ(f.tray->tip, QStringLiteral("Kestrano"));
  QWidget window;
  // The mode has no window of its own; it emits a request, and whoever is connected does the
  // hiding. This connection plays that part.
  QObject::connect(f.mode.get(), &BackgroundMode::hide_window_requested, &window, &QWidget::hide);
  window.show();
  EXPECT_TRUE(f.mode->on_close_to_tray());
  EXPECT_EQ(hide.count(), 1);
  EXPECT_TRUE(window.isHidden());
  EXPECT_EQ(f.tray->tip, QStringLiteral("Kestrano\n排程運作中(雙擊圖示開視窗)"));

  i18n::set_locale("en");
  // The tooltip must be translated in its present state: the second line about running schedules
  // stays and does not fall back to the bare name.
  f.mode->refresh_language();
  EXPECT_EQ(
      f.tray->tip,
      QStringLiteral("Kestrano\nSchedules running (double-click the icon to open the window)"));
}

TEST(BackgroundMode, TrayMenuAndIconReachTheWindow) {
  BackgroundFixture f;
  ASSERT_TRUE(f.mode->ensure_tray_started());
  ASSERT_NE(f.tray->menu, nullptr);
  QSignalSpy show(f.mode.get(), &BackgroundMode::show_window_requested);
  QSignalSpy fire(f.mode.get(), &BackgroundMode::fire_now_requested);
  QSignalSpy quit(f.mode.get(), &BackgroundMode::quit_requested);
  // Looks the action up in the current menu at each call, because refresh_language() may rebuild
  // the menu and leave earlier QAction pointers dangling.
  const auto action = [&](const char* name) {
    return f.tray->menu->findChild<QAction*>(QString::fromLatin1(name));
  };
  struct Case {
    const char* name;
    const char* text;
    const char* english;
    QSignalSpy* spy;
  };
  const Case cases[] = {
      {"trayShowWindowAction", "顯示主視窗", "Show main window", &show},
      {"trayFireNowAction", "立即執行最近一筆排程", "Run the next schedule now", &fire},
      {"trayQuitAction", "結束", "Quit", &quit},
  };
  for (const Case& c : cases) {
    QAction* a = action(c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->text(), QString::fromUtf8(c.text));
    a->trigger();
    EXPECT_EQ(c.spy->count(), 1) << c.name;
  }
  ASSERT_TRUE(f.tray->activated);
  f.tray->activated();
  // One request came from trayShowWindowAction in the loop above, the second from the icon.
  EXPECT_EQ(show.count(), 2) << "a click on the icon shows the window too";
  EXPECT_TRUE(f.tray->menu->actions().at(2)->isSeparator());

  i18n::set_locale("en");
  f.mode->refresh_language();
  for (const Case& c : cases) {
    QAction* a = action(c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->text(), QString::fromUtf8(c.english));
  }
  action("trayQuitAction")->trigger();
  // One from the loop and one after the language change, so the new menu's actions must be
  // connected as well.
  EXPECT_EQ(quit.count(), 2) << "the rebuilt menu still reaches the window";
}

TEST(BackgroundMode, ShutdownStopsTheTrayThenTheSleepLock) {
  BackgroundFixture f;
  ASSERT_TRUE(f.mode->ensure_tray_started());
  ASSERT_TRUE(f.mode->ensure_sleep_inhibitor_started());
  // Drops the "inhibitor start" entry so that the comparison below covers the shutdown alone.
  f.events.clear();
  f.mode->shutdown();
  EXPECT_EQ(f.events, (Events{"tray hide", "inhibitor stop"}));
  EXPECT_FALSE(f.tray->shown);
  EXPECT_FALSE(f.mode->sleep_inhibitor_active());
}

TEST(TrayIcon, PaintsTheRedB1Badge) {
  // Painting text needs fonts, and Qt's fonts need the application object.
  testing::qapp();
  const QImage icon = TrayIcon::paint_icon();
  ASSERT_EQ(icon.size(), QSize(64, 64));
  // In a 64 by 64 image the centre is near (32, 32), so (1, 1) lies about 44 pixels away, beyond a
  // circle of radius 32. The red samples at (10, 32) and (32, 56) are 22 and 24 pixels away:
  // inside the circle but clear of the text.
  EXPECT_EQ(qAlpha(icon.pixel(1, 1)), 0) << "transparent outside the circle";
  EXPECT_EQ(qAlpha(icon.pixel(62, 62)), 0);
  EXPECT_EQ(QColor(icon.pixel(10, 32)), QColor(204, 0, 0));
  EXPECT_EQ(QColor(icon.pixel(32, 56)), QColor(204, 0, 0));
  int white = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Blended edge pixels of the letters are not pure white and are skipped. QColor built from a
      // pixel value ignores alpha, so a fully transparent pixel reads as black and is skipped too.
      if (QColor(icon.pixel(x, y)) != QColor(Qt::white)) continue;
      ++white;
      EXPECT_TRUE(x >= 22 && y >= 18) << "text at " << x << "," << y;
    }
  }
  // Without this the loop would also pass on an icon that has no text.
  EXPECT_GT(white, 0) << "the text B1 is white";
}

// Tests TrayIcon directly, without a mode or shell. start() must report the failure and must not
// call show() on the backend, whose raw pointer stays usable while `tray` owns it.
TEST(TrayIcon, NoNotificationAreaMeansNoStart) {
  testing::qapp();
  Events events;
  auto backend = std::make_unique<FakeTray>(events);
  FakeTray* fake = backend.get();
  fake->is_available = false;
  TrayIcon tray(std::move(backend));
  EXPECT_FALSE(tray.start());
  EXPECT_FALSE(tray.is_running());
  EXPECT_FALSE(fake->shown);
}

}  // namespace
}  // namespace kestrano::app
