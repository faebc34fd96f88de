/*
 * Drives the dashboard, the setup wizard, the execution panel and the language chooser through
 * their widgets, and checks how site URLs are localized. All tests but the last build a
 * ShellFixture, show a page and look widgets up by object name. Seams are replaced to record
 * browser openings and update checks, and message boxes are read from the fixture's list. Tests
 * that want the dashboard alone set wizard_offered before show_dashboard, since the wizard
 * otherwise opens by itself. Saved choices are checked in the config file or the settings store.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <set>

#include "app/language_chooser.h"
#include "app/page_parts.h"
#include "app_support.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using testing::file_text;
using testing::ShellFixture;
using testing::wait_until;

TEST(SiteUrls, OnlyTheVendorsGuidePagesCarryTheLanguage) {
  // base_url decides which host counts as the vendor's, so the same guide path on
  // elsewhere.example must come back unchanged.
  ShellFixture f("login: {}\nvendor:\n  base_url: https://vendor.example\n");
  i18n::set_locale("en");
  struct Case {
    std::string url, expected;
  };
  // The language goes into the query, ahead of any fragment. An existing lang is replaced and not
  // repeated, so a=1&lang=fil becomes a=1&lang=en with the other parameter kept. Host and path
  // must both match: another page on the vendor's own host is left alone.
  const Case cases[] = {
      {"https://vendor.example/tools/bni/kestrano/desktop-guide.php#schedule",
       "https://vendor.example/tools/bni/kestrano/desktop-guide.php?lang=en#schedule"},
      {"https://vendor.example/tools/bni/kestrano/download.php?a=1&lang=fil",
       "https://vendor.example/tools/bni/kestrano/download.php?a=1&lang=en"},
      {"https://vendor.example/other/page.php", "https://vendor.example/other/page.php"},
      {"https://elsewhere.example/tools/bni/kestrano/desktop-guide.php",
       "https://elsewhere.example/tools/bni/kestrano/desktop-guide.php"},
      {"https://www.bniconnectglobal.com/web/dashboard",
       "https://www.bniconnectglobal.com/web/dashboard"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.host().localized_site_url(c.url), c.expected);
}

TEST(SiteUrls, OpenFailureTellsWhereToGoByHand) {
  ShellFixture f;
  std::string opened;
  // Returning false reports that no browser could be started. The URL is kept so that the message
  // can be compared with the address really tried.
  f.shell().seams().open_browser = [&](const std::string& url) {
    opened = url;
    return false;
  };
  f.host().open_help_page("faq");
  // Only the end of the address is checked, as this test sets no base_url of its own.
  EXPECT_NE(opened.find("/tools/bni/kestrano/desktop-guide.php?lang=zh_TW#faq"), std::string::npos);
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].title, "無法開啟瀏覽器");
  // rfind with position 0 tests for a prefix. The full address must appear in the message, while
  // the error text after it is left open.
  EXPECT_EQ(f.boxes[0].message.rfind("請手動到:" + opened + "\n\n錯誤:", 0), 0u);
}

TEST(Dashboard, HeaderTabsAndCards) {
  ShellFixture f("login:\n  email: member@example.com\ntraffic_light:\n  enabled: false\n");
  // Has to come before show_dashboard, or the wizard would open over the page under test.
  f.host().state().wizard_offered = true;
  f.pages().show_dashboard();
  QLabel* account = f.named<QLabel>("accountLabel");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->text(), QStringLiteral("member@example.com"));
  auto* tabs = f.named<QTabWidget>("mainTabs");
  ASSERT_NE(tabs, nullptr);
  // Three tabs with the traffic light switched off in the config above. That tab is left out
  // altogether and not just disabled.
  EXPECT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->currentWidget(), f.pages().main_tab("home"));
  f.pages().select_main_tab("help");
  EXPECT_EQ(tabs->currentWidget(), f.pages().main_tab("help"));
  f.pages().select_main_tab("traffic");  // switched off: absent, nothing happens
  EXPECT_EQ(tabs->currentWidget(), f.pages().main_tab("help"));
  for (const char* button : {"openThankYouButton", "openReferralButton", "openOneToOneButton"}) {
    QPushButton* main = f.named<QPushButton>(button);
    ASSERT_NE(main, nullptr) << button;
    EXPECT_TRUE(main->isEnabled()) << button;
  }
  QLabel* schedule = f.named<QLabel>("scheduleStatus");
  ASSERT_NE(schedule, nullptr);
  EXPECT_EQ(text_source(schedule), "尚未設定");
  // The info button explains in a message box, which lands in the fixture's list instead of
  // waiting for an answer.
  f.named<QPushButton>("thankYouInfoButton")->click();
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].title, "感謝函");
}

TEST(Dashboard, WorkspaceButtonsOpenOnceTheirWorkspaceExists) {
  ShellFixture f;
  int opened = 0;
  // Registered before the dashboard is shown. The factory counts its calls, and the page it
  // returns belongs to the parent it is given.
  f.pages().register_workspace("referral", [&](PageHost&, QWidget* parent) {
    opened++;
    return new QWidget(parent);
  });
  f.host().state().wizard_offered = true;
  f.pages().show_dashboard();
  // No login email is passed in here, so the label says that the user is signed in instead of
  // showing an address.
  EXPECT_EQ(text_source(f.named<QLabel>("accountLabel")), "BNI Connect 已登入");
  QPushButton* referral = f.named<QPushButton>("openReferralButton");
  ASSERT_NE(referral, nullptr);
  ASSERT_TRUE(referral->isEnabled());
  referral->click();
  // Exactly one workspace has been built by the end, after a single click.
  EXPECT_EQ(opened, 1);
}

// The links bar is reached with Tab like every other control, and pressed from the keyboard.
TEST(Dashboard, TabReachesTheLinksBarAndSpaceOrReturnPressesIt) {
  ShellFixture f("login:\n  email: member@example.com\ntraffic_light:\n  enabled: false\n");
  int checks = 0;
  std::vector<std::string> opened;
  // Both seams only record, so no real update check or browser is started.
  f.shell().seams().check_for_update = [&] { checks++; };
  f.shell().seams().open_browser = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  f.host().state().wizard_offered = true;
  f.root()->show();
  f.pages().show_dashboard();
  // Tab moves the focus among visible widgets of the active window, so the root must be shown and
  // active before the first key.
  QApplication::setActiveWindow(f.root());
  f.named<QPushButton>("logoutButton")->setFocus();
  std::set<std::string> reached;
  // The limit of 80 presses ends the loop if the focus chain never gets to the download link.
  // Because the loop stops at that link, the other two must come before it when starting from the
  // logout button.
  for (int i = 0; i < 80 && !reached.count("downloadLink"); ++i) {
    testing::press(Qt::Key_Tab);
    reached.insert(QApplication::focusWidget()->objectName().toStdString());
  }
  for (const char* link : {"checkUpdateLink", "helpLink", "downloadLink"})
    EXPECT_TRUE(reached.count(link)) << link;

  f.named<QPushButton>("checkUpdateLink")->setFocus();
  testing::press(Qt::Key_Space);
  EXPECT_EQ(checks, 1);
  f.named<QPushButton>("downloadLink")->setFocus();
  testing::press(Qt::Key_Return);
  // The opening is waited for, so it may happen after the key press has returned. The update check
  // above is expected at once.
  ASSERT_TRUE(wait_until([&] { return !opened.empty(); }));
  EXPECT_NE(opened[0].find("download"), std::string::npos) << opened[0];
  EXPECT_EQ(f.named<QPushButton>("helpLink")->accessibleName(), QStringLiteral("使用說明"));
}

TEST(Dashboard, LanguageChoiceSavesSwitchesLiveAndKeepsTheForm) {
  ShellFixture f("login:\n  email: member@example.com\n");
  f.host().state().wizard_offered = true;
  f.pages().show_dashboard();
  QPushButton* logout = f.named<QPushButton>("logoutButton");
  ASSERT_NE(logout, nullptr);
  // Stands for a form half filled in. It is a child of the home tab, so rebuilding that tab would
  // delete it and its text.
  auto* typed = new QLineEdit(f.pages().main_tab("home"));
  typed->setText(QStringLiteral("我的備註"));
  // Compared as raw text, so choosing the current language must not even rewrite the file
  // differently.
  const std::string before = file_text(f.config_path());

  f.host().choose_language("繁體中文");  // already current: nothing happens
  EXPECT_EQ(file_text(f.config_path()), before);

  // Chosen by the name shown in the list and saved as its code: "English" becomes "en".
  f.host().choose_language("English");
  EXPECT_EQ(i18n::get_locale(), "en");
  EXPECT_EQ(read_config_file(f.config_path())["app"]["language"], "en");
  // Saving the language must leave the other settings in the same file as they were.
  EXPECT_EQ(read_config_file(f.config_path())["login"]["email"], "member@example.com");
  EXPECT_EQ(logout->text(), QStringLiteral("Sign out"));
  // The same widgets, translated in place.
  EXPECT_EQ(f.named<QPushButton>("logoutButton"), logout);
  EXPECT_EQ(typed->text(), QStringLiteral("我的備註"));
  // The dashboard and the help tab each have a selector. Both must show the new language, though
  // the choice was made through neither of them.
  for (const char* name : {"languageSwitcher", "helpLanguageSwitcher"}) {
    QComboBox* selector = f.named<QComboBox>(name);
    ASSERT_NE(selector, nullptr) << name;
    EXPECT_EQ(selector->currentText(), QStringLiteral("English")) << name;
    EXPECT_EQ(selector->accessibleName(), name == std::string("languageSwitcher")
                                              ? QStringLiteral("Language")
                                              : QStringLiteral("Help language"));
  }
}

TEST(Dashboard, EachHelpChapterLinksToItsOwnPartOfTheGuide) {
  ShellFixture f;
  std::vector<std::string> opened;
  f.shell().seams().open_browser = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  f.host().state().wizard_offered = true;
  f.pages().show_dashboard();
  // Each link keeps its own fragment behind the language, and only the end of the address is
  // compared, leaving the host open.
  const std::pair<const char*, const char*> cases[] = {
      {"helpOnlineLinkOverview", "desktop-guide.php?lang=zh_TW#overview"},
      {"helpOnlineLinkThankYou", "desktop-guide.php?lang=zh_TW#thank-you"},
      {"helpOnlineLinkOneOnOne", "desktop-guide.php?lang=zh_TW#one-on-one"},
  };
  for (const auto& [name, tail] : cases) {
    QPushButton* link = f.named<QPushButton>(name);
    ASSERT_NE(link, nullptr) << name;
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_FALSE(opened.empty()) << name;
    EXPECT_TRUE(opened.back().ends_with(tail)) << opened.back();
  }
  // One opening for each click, so no link opens twice.
  EXPECT_EQ(opened.size(), std::size(cases));
}

TEST(Wizard, OfferedOnceSkipRecordsItClosingDoesNot) {
  ShellFixture f("login:\n  email: member@example.com\n");
  f.pages().show_dashboard();
  // The wizard appears some time after show_dashboard has returned, so it is waited for, up to 3
  // seconds.
  ASSERT_TRUE(wait_until([&] { return f.pages().setup_wizard() != nullptr; }, 3000));
  QDialog* wizard = f.pages().setup_wizard();
  EXPECT_EQ(title_source(wizard), "設定小精靈");
  wizard->close();
  wait_until([&] { return f.pages().setup_wizard() == nullptr; }, 1000);
  // Closing the window is not a decision: nothing is recorded, and the wizard can still be asked
  // for below.
  EXPECT_FALSE(f.settings().store().user_get("wizard_done", false).get<bool>());

  f.pages().show_dashboard();  // later dashboards never open it by themselves
  // Never true, so the full 900 ms pass. Checking at once would miss a wizard that opens with a
  // delay.
  wait_until([] { return false; }, 900);
  EXPECT_EQ(f.pages().setup_wizard(), nullptr);

  f.pages().show_setup_wizard(true);
  ASSERT_TRUE(f.pages().setup_wizard());
  f.named<QPushButton>("wizardSkipButton", f.pages().setup_wizard())->click();
  wait_until([&] { return f.pages().setup_wizard() == nullptr; }, 1000);
  // Read back from disk, which shows that Skip was saved, and saved under the signed-in email and
  // not for all users.
  EXPECT_TRUE(
      read_config_file(f.config_path())["users"]["member@example.com"]["wizard_done"].get<bool>());
  // Once the wizard is recorded as done, a call with false opens nothing.
  f.pages().show_setup_wizard(false);
  EXPECT_EQ(f.pages().setup_wizard(), nullptr);
}

TEST(Wizard, StepsAdvanceToFinish) {
  ShellFixture f;
  // Opens the wizard directly, without the dashboard.
  f.pages().show_setup_wizard(true);
  QDialog* wizard = f.pages().setup_wizard();
  ASSERT_NE(wizard, nullptr);
  QLabel* counter = f.named<QLabel>("wizardStepCounter", wizard);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(text_source(counter), "步驟 1 / 3");
  QPushButton* next = f.named<QPushButton>("wizardNextButton", wizard);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(text_source(next), "下一步 ▶");
  // Two clicks go from step 1 to step 3, where the same button turns from next into finish. The
  // third click below closes the wizard.
  next->click();
  next->click();
  EXPECT_EQ(text_source(counter), "步驟 3 / 3");
  EXPECT_EQ(text_source(next), "完成");
  next->click();
  wait_until([&] { return f.pages().setup_wizard() == nullptr; }, 1000);
  // Finishing records the same flag as skipping does.
  EXPECT_TRUE(f.settings().store().user_get("wizard_done", false).get<bool>());
}

TEST(ExecutionPanel, ProgressAndLog) {
  ShellFixture f;
  // The panel gets a page of its own inside the pages' container, with a layout, so that its parts
  // can be looked up by name through the fixture.
  auto* page = new QWidget(f.pages().container());
  new QVBoxLayout(page);
  auto* panel = new ExecutionPanel(page, 0);
  QLabel* label = f.named<QLabel>("progressLabel");
  auto* bar = f.named<QProgressBar>("progressBar");
  auto* log = f.named<QPlainTextEdit>("logView");
  ASSERT_TRUE(label && bar && log);
  EXPECT_EQ(text_source(label), "無待處理項目");
  // The first number is what is done and the second the total: 3 of 10 sets the bar's value to 3
  // and its maximum to 10.
  panel->update_progress(3, 10);
  EXPECT_EQ(bar->maximum(), 10);
  EXPECT_EQ(bar->value(), 3);
  EXPECT_EQ(text_source(label), "3 / 10");
  panel->append_log("第一筆完成");
  panel->append_log("第二筆完成");
  // Entries are separated by one line break, with none after the last.
  EXPECT_EQ(log->toPlainText(), QStringLiteral("第一筆完成\n第二筆完成"));
}

TEST(LanguageChooser, ClosingSavesThePreselectedLanguageAndAClickSavesTheChoice) {
  // There is no ShellFixture here to bring up the application, and a QApplication must exist
  // before the first widget.
  testing::qapp();
  QTemporaryDir dir;
  // The test does not create the Kestrano folder, so saving has to make it.
  const std::filesystem::path config = dir.filePath("Kestrano/config.yaml").toStdString();
  {
    LanguageChooser chooser(config, "fil");
    // The tick marks the preselected language, and the others get spaces in its place. The
    // accessible names leave the mark out, so a screen reader hears just the language.
    EXPECT_TRUE(chooser.button_for("fil")->text().startsWith(QStringLiteral("✓ ")));
    EXPECT_TRUE(chooser.button_for("en")->text().startsWith(QStringLiteral("   ")));
    EXPECT_EQ(chooser.button_for("fil")->accessibleName(), QStringLiteral("Filipino (Tagalog)"));
    EXPECT_EQ(chooser.button_for("en")->accessibleName(), QStringLiteral("English"));
    chooser.show();
    // Closing without a click accepts the preselected language and saves it, so the file ends up
    // with a language either way.
    chooser.close();
    EXPECT_EQ(chooser.chosen(), "fil");
    EXPECT_EQ(i18n::load_saved_language(config), "fil");
  }
  {
    // Uses the same file, which now holds "fil". One click must both overwrite it and switch the
    // running locale to English.
    LanguageChooser chooser(config, "fil");
    chooser.button_for("en")->click();
    EXPECT_EQ(i18n::load_saved_language(config), "en");
    EXPECT_EQ(i18n::get_locale(), "en");
  }
  // The click above changed the locale for the whole process, so it is put back for the tests that
  // follow.
  i18n::set_locale("zh_TW");
}

}  // namespace
}  // namespace kestrano::app
