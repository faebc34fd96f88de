// Every control on the main screens has a name of its own in every language, so that tests and
// assistive tools find it by name and never by its translated text, and every button shows its
// whole text in the smallest window whatever the language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/desktop_ui.h"
#include "app/schedule_editor.h"
#include "app/schedule_page.h"
#include "app_support.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using testing::ShellFixture;

// Check boxes are buttons too. The line edit inside an editable combo box is part of the box.
bool is_control(QWidget* widget) {
  if (qobject_cast<QLineEdit*>(widget) && qobject_cast<QComboBox*>(widget->parentWidget()))
    return false;
  // Qt names the scroll arrows of a tab bar too narrow for its tabs itself.
  if (qobject_cast<QTabBar*>(widget->parentWidget())) return false;
  return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
         qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
         qobject_cast<QTabWidget*>(widget) || qobject_cast<QProgressBar*>(widget);
}

// A field or selector shows a value, not what it is for: it needs a name to be spoken.
bool needs_spoken_name(QWidget* widget) {
  return qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
         qobject_cast<QComboBox*>(widget) || qobject_cast<QProgressBar*>(widget);
}

std::string describe(QWidget* widget) {
  std::string text;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text().toStdString();
  const QWidget* parent = widget->parentWidget();
  return std::string(widget->metaObject()->className()) + " \"" + text + "\" in " +
         (parent ? parent->objectName().toStdString() : std::string("nothing"));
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

auto side_tab(const char* tabs, int index) {
  return [tabs, index](ShellFixture& f, QWidget* window) {
    auto* widget = f.named<QTabWidget>(tabs, window);
    ASSERT_NE(widget, nullptr) << tabs;
    widget->setCurrentIndex(index);
  };
}

auto workspace(const char* key) {
  return [key](ShellFixture& f) -> QWidget* {
    f.pages().open_workspace(key);
    return f.root();
  };
}

// A workspace as built, then each of its other side tabs and main tabs.
std::vector<std::function<void(ShellFixture&, QWidget*)>> workspace_views(const char* side_tabs,
                                                                          const char* main_tabs) {
  std::vector<std::function<void(ShellFixture&, QWidget*)>> views{as_built};
  for (int i = 1; i <= 4; ++i) views.push_back(side_tab(side_tabs, i));
  for (int i = 1; i <= 2; ++i) views.push_back(side_tab(main_tabs, i));
  return views;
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
     {tab("home"), tab("automation"),
      [](ShellFixture& f, QWidget* window) {
        f.named<QPushButton>("toggleSwitchesButton", window)->click();
      },
      side_tab("automationTabs", 1), tab("help")},
     {"logoutButton", "languageSwitcher", "mainTabs", "thankYouInfoButton", "openThankYouButton",
      "referralInfoButton", "openReferralButton", "oneToOneInfoButton", "openOneToOneButton",
      "automationTabs", "toggleSwitchesButton", "enableAllButton", "headlessCheck", "trayCheck",
      "autostartCheck", "preventSleepCheck", "addScheduleButton", "scheduleEnabled0",
      "scheduleDeleteButton1", "helpLanguageSwitcher", "reopenWizardButton",
      "openFullHelpButton", "helpChapterCombo", "checkUpdateLink", "helpLink", "downloadLink"}},
    {"schedule editor",
     [](ShellFixture& f) -> QWidget* {
       f.host().state().wizard_offered = true;
       f.pages().show_dashboard();
       auto* page = f.named<SchedulePage>("schedulePage");
       page->open_schedule_editor(1);
       return page->editor();
     },
     {as_built},
     {"scheduleEnabledCheck", "scheduleTimeEdit", "scheduleTaskCombo", "weekdayCheck0",
      "scheduleTemplateCombo", "selectChapterButton", "scheduleMember0", "schedulePartner0",
      "scheduleSaveButton", "scheduleCancelButton"}},
    {"setup wizard",
     [](ShellFixture& f) -> QWidget* {
       f.pages().show_setup_wizard(true);
       return f.pages().setup_wizard();
     },
     {as_built, next_step, next_step},
     {"languageSwitcher", "wizardSkipButton", "wizardBackButton", "wizardNextButton",
      "wizardFetchMembersButton"}},
    {"referral workspace",
     workspace("referral"),
     workspace_views("referralSideTabs", "referralTabs"),
     {"referralHomeButton", "referralSendButton", "memberSearchEdit", "memberSelectAllButton",
      "referralContentEdit", "referralAmountEdit", "defaultPhoneEdit", "referralTypeCombo",
      "crossSearchButton", "crossSendButton", "partnerSelectAllButton"}},
    {"one-to-one workspace",
     workspace("one_to_one"),
     workspace_views("oneToOneSideTabs", "oneToOneTabs"),
     {"oneToOneHomeButton", "oneToOneSendButton", "topicChoiceCombo", "locationCombo",
      "outlineEdit", "crossSearchButton", "crossLocationCombo", "crossTopicEdit"}},
};

// Saved members, partners, templates and topics, so that the workspaces show their lists.
const char* kSettings = R"(login: {email: member@example.com}
users:
  member@example.com:
    create_referral:
      members_cache: [王小明 Wang, Chen Mei, 張志明]
      favorites: [Chen Mei]
      templates:
      - {label: 保險, referral_name: 林先生, phone: 02 2222 3333}
      cross_chapter_partners:
      - {name: Lopez Ana, first_name: Lopez, last_name: Ana, company: Ana Travel, chapter: 信義分會}
    one2one:
      topics:
      - {label: 產業認識, location: 我家客廳, topic: 我的版本, tips: 我的提示}
automation:
  schedules:
  - {enabled: true, time: '08:00', weekdays: [0, 1, 2, 3, 4], task: thank_you_full_auto}
  - {enabled: false, time: '18:30', weekdays: [0], task: create_referral, cr_targets: [Chen Mei]}
)";

TEST(ObjectNames, EveryVisibleControlHasItsOwnNameInEveryLanguage) {
  // The program's own style: its paddings decide whether a text fits.
  configure_desktop_style(testing::qapp());
  for (std::string_view locale : i18n::SUPPORTED_LOCALES) {
    for (const Screen& screen : SCREENS) {
      SCOPED_TRACE(std::string(screen.name) + " in " + std::string(locale));
      ShellFixture f(kSettings);
      i18n::set_locale(locale);
      f.root()->resize(f.root()->minimumSize());
      f.root()->show();
      QWidget* window = screen.build(f);
      ASSERT_NE(window, nullptr);

      // Every control seen in any view of the screen, once each.
      std::set<QWidget*> seen;
      for (const auto& view : screen.views) {
        view(f, window);
        testing::wait_until([] { return false; }, 30);
        for (QWidget* widget : window->findChildren<QWidget*>()) {
          if (widget->window() != window || !widget->isVisible() || !is_control(widget)) continue;
          seen.insert(widget);
          if (qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(testing::settled_cut_off(widget), "")
                << widget->objectName().toStdString();
          }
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
  testing::qapp().setStyleSheet(QString());
}

// What a tab page's parts do wrong: a gap between two of them, or a part taller than it needs
// (a heading centred in a tall box).
std::vector<std::string> spread_parts(QWidget* page) {
  std::vector<std::string> problems;
  QLayout* layout = page->layout();
  if (layout == nullptr) return {"no layout"};
  const QWidget* previous = nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* part = layout->itemAt(i)->widget();
    if (part == nullptr || !part->isVisible()) continue;
    const std::string name = part->objectName().toStdString();
    if (previous != nullptr && part->geometry().top() - previous->geometry().bottom() > 24)
      problems.push_back("gap before " + name);
    const int needed = part->hasHeightForWidth() ? part->heightForWidth(part->width())
                                                 : part->sizeHint().height();
    if (part->height() > needed + 8)
      problems.push_back(name + " " + std::to_string(part->height()) + " high, needs " +
                         std::to_string(needed));
    previous = part;
  }
  return problems;
}

// A long member list makes the side tabs tall: what a tab holds stays together at its top
// instead of being spread over the height with gaps between a heading and its field.
TEST(ObjectNames, SideTabPartsStayTogetherAtTheTopOfATallTab) {
  configure_desktop_style(testing::qapp());
  std::string settings = "login: {email: member@example.com}\nusers:\n  member@example.com:\n"
                         "    create_referral:\n      members_cache: [";
  for (int i = 0; i < 40; ++i)
    settings += (i ? ", " : "") + std::string("Member ") + std::to_string(i);
  settings += "]\n";
  const std::pair<const char*, const char*> workspaces[] = {{"referral", "referralSideTabs"},
                                                            {"one_to_one", "oneToOneSideTabs"}};
  for (const auto& [key, tabs_name] : workspaces) {
    ShellFixture f(settings);
    i18n::set_locale("en");
    f.root()->resize(1200, 1400);
    f.root()->show();
    f.pages().open_workspace(key);
    auto* tabs = f.named<QTabWidget>(tabs_name);
    ASSERT_NE(tabs, nullptr) << key;
    for (int index = 0; index < tabs->count(); ++index) {
      tabs->setCurrentIndex(index);
      QWidget* page = tabs->widget(index);
      SCOPED_TRACE(page->objectName().toStdString());
      // Laid out a moment later on a loaded machine.
      testing::wait_until([&] { return page->height() > 400 && spread_parts(page).empty(); }, 2000);
      ASSERT_GT(page->height(), 400) << "the tab is not taller than what it holds";
      EXPECT_EQ(spread_parts(page), std::vector<std::string>{});
    }
  }
  i18n::set_locale("zh_TW");
  testing::qapp().setStyleSheet(QString());
}

}  // namespace
}  // namespace kestrano::app
