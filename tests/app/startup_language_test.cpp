// The first start's language step, through the same call the program's entry makes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include "app/language_chooser.h"
#include "app_support.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

// The start-up call hands out no pointer to its dialog, so the chooser is looked up among the
// application's top-level widgets. A hidden one is skipped, and null means none is on screen.
LanguageChooser* shown_chooser() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* chooser = dynamic_cast<LanguageChooser*>(widget); chooser && chooser->isVisible())
      return chooser;
  }
  return nullptr;
}

TEST(StartupLanguage, TheChooserStaysUntilAChoiceAndTheNextStartAsksNothing) {
  testing::qapp();
  QTemporaryDir dir;
  const std::filesystem::path config = dir.filePath("Kestrano/config.yaml").toStdString();
  testing::write_text(config, "login: {}\n");

  bool visible_after_a_second = false;
  // Starts as true so that a chooser missing at the one-second mark fails this expectation as
  // well.
  bool top_most_after_a_second = true;
  // The timers are armed before the call because apply_startup_language() returns only after the
  // choice; they fire from the event loop that runs while the chooser is open.
  QTimer::singleShot(1000, [&] {
    LanguageChooser* chooser = shown_chooser();
    visible_after_a_second = chooser != nullptr;
    if (!chooser) return;
    top_most_after_a_second =
        chooser->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    chooser->button_for("en")->click();
  });
  // A chooser that vanished would return at once; one that never closes would hang the test.
  QTimer::singleShot(8000, [] {
    if (LanguageChooser* chooser = shown_chooser()) chooser->close();
  });
  EXPECT_EQ(apply_startup_language(config), "en");
  EXPECT_TRUE(visible_after_a_second);
  EXPECT_FALSE(top_most_after_a_second) << "only the first moments are top-most";
  EXPECT_EQ(i18n::get_locale(), "en");
  EXPECT_NE(testing::file_text(config).find("language: en"), std::string::npos);

  // Moves the locale away from English, so that "en" after the second call can only come from the
  // saved file.
  i18n::set_locale("zh_TW");
  bool chooser_shown_again = false;
  // Had a chooser opened, this would fire inside its event loop and see it. Otherwise
  // processEvents() below runs it.
  QTimer::singleShot(0, [&] { chooser_shown_again = shown_chooser() != nullptr; });
  EXPECT_EQ(apply_startup_language(config), "en");
  QCoreApplication::processEvents();
  EXPECT_FALSE(chooser_shown_again);
  EXPECT_EQ(i18n::get_locale(), "en");
  // The locale is shared by the whole process, so it is put back for the tests that follow.
  i18n::set_locale("zh_TW");
}

TEST(StartupLanguage, AnUnsavableChoiceStillAppliesForThisRun) {
  testing::qapp();
  QTemporaryDir dir;
  // The settings "file" is a folder: reading gives nothing saved, writing fails.
  const std::filesystem::path config = dir.filePath("config.yaml").toStdString();
  std::filesystem::create_directories(config);
  QTimer::singleShot(200, [] {
    if (LanguageChooser* chooser = shown_chooser()) chooser->button_for("fil")->click();
  });
  EXPECT_EQ(apply_startup_language(config), "fil");
  EXPECT_EQ(i18n::get_locale(), "fil");
  i18n::set_locale("zh_TW");
}

}  // namespace
}  // namespace kestrano::app
