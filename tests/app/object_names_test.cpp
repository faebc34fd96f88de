// Every control on the main screens has a name of its own in every language, so that tests and
// assistive tools find it by name and never by its translated text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app_support.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using testing::ShellFixture;

// Check boxes are buttons too.
bool is_control(QWidget* widget) {
  return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
         qobject_cast<QComboBox*>(widget) || qobject_cast<QTabWidget*>(widget) ||
         qobject_cast<QProgressBar*>(widget);
}

// A field or selector shows a value, not what it is for: it needs a name to be spoken.
bool needs_spoken_name(QWidget* widget) {
  return qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
         qobject_cast<QProgressBar*>(widget);
}

std::string describe(QWidget* widget) {
  std::string text;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text().toStdString();
  return std::string(widget->metaObject()->className()) + " \"" + text + "\"";
}

struct Screen {
  const char* name;
  // Builds the screen and returns its window.
  std::function<QWidget*(ShellFixture&)> build;
  // Brings each part of the screen into view in turn (tabs, steps).
  std::vector<std::function<void(ShellFixture&, QWidget* window)>> views;
  // Names the walk must meet, so that a walk that sees nothing cannot pass.
  std::vector<const char*> expected;
};

void as_built(ShellFixture&, QWidget*) {}

auto tab(const char* key) {
  return [key](ShellFixture& f, QWidget*) { f.pages().select_main_tab(key); };
}

void next_step(ShellFixture& f, QWidget* window) {
  QPushButton* next = f.named<QPushButton>("wizardNextButton", window);
  ASSERT_NE(next, nullptr);
  next->click();
}

const Screen SCREENS[] = {
    {"sign-in",
     [](ShellFixture& f) {
       f.pages().show_sign_in();
       return f.root();
     },
     {as_built},
     {"languageSwitcher", "emailEdit", "passwordEdit", "rememberEmailCheck", "loginButton",
      "checkUpdateLink", "helpLink", "downloadLink"}},
    {"dashboard",
     [](ShellFixture& f) {
       f.host().state().wizard_offered = true;
       f.pages().show_dashboard();
       return f.root();
     },
     {tab("home"), tab("automation"), tab("help")},
     {"logoutButton", "languageSwitcher", "mainTabs", "thankYouInfoButton", "openThankYouButton",
      "referralInfoButton", "openReferralButton", "oneToOneInfoButton", "openOneToOneButton",
      "automationTabs", "addScheduleButton", "helpLanguageSwitcher", "reopenWizardButton",
      "openFullHelpButton", "helpChapterCombo", "checkUpdateLink", "helpLink", "downloadLink"}},
    {"setup wizard",
     [](ShellFixture& f) -> QWidget* {
       f.pages().show_setup_wizard(true);
       return f.pages().setup_wizard();
     },
     {as_built, next_step, next_step},
     {"languageSwitcher", "wizardSkipButton", "wizardBackButton", "wizardNextButton",
      "wizardFetchMembersButton"}},
};

TEST(ObjectNames, EveryVisibleControlHasItsOwnNameInEveryLanguage) {
  for (std::string_view locale : i18n::SUPPORTED_LOCALES) {
    for (const Screen& screen : SCREENS) {
      SCOPED_TRACE(std::string(screen.name) + " in " + std::string(locale));
      ShellFixture f("login:\n  email: member@example.com\n");
      i18n::set_locale(locale);
      f.root()->show();
      QWidget* window = screen.build(f);
      ASSERT_NE(window, nullptr);

      // Every control seen in any view of the screen, once each.
      std::set<QWidget*> seen;
      for (const auto& view : screen.views) {
        view(f, window);
        testing::wait_until([] { return false; }, 30);
        for (QWidget* widget : window->findChildren<QWidget*>()) {
          if (widget->window() == window && widget->isVisible() && is_control(widget))
            seen.insert(widget);
        }
      }

      std::map<QString, int> uses;
      for (QWidget* widget : seen) {
        EXPECT_FALSE(widget->objectName().isEmpty()) << describe(widget);
        if (needs_spoken_name(widget)) {
          EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        }
        if (!widget->objectName().isEmpty()) uses[widget->objectName()]++;
      }
      for (const auto& [name, count] : uses) EXPECT_EQ(count, 1) << name.toStdString();
      for (const char* name : screen.expected)
        EXPECT_TRUE(uses.count(QString::fromLatin1(name))) << name << " not seen";
    }
  }
}

}  // namespace
}  // namespace kestrano::app
