// The one-to-one workspace's screens: a topic applied with its tips, the calendar open on
// three chosen days, the cross-chapter tab, the saved topics and their editor.
#include <QDate>
#include <QDialog>
#include <QListWidget>

#include "app/bni_app.h"
#include "app/calendar_popup.h"
#include "app/cross_chapter_partners.h"
#include "app/date_field.h"
#include "app/gallery_task_fixtures.h"
#include "app/gallery_task_screens.h"
#include "app/member_checklist.h"
#include "app/navigator.h"
#include "app/one_to_one_workspace.h"
#include "app/record_list_tab.h"

namespace kestrano::app {
namespace {

// Positions in "oneToOneSideTabs"; they must follow the order in which the workspace adds its
// tabs.
constexpr int kDatesTab = 2;
constexpr int kTipsTab = 4;

// Three days of this month that are not today, so that today keeps its own colour.
std::string three_days() {
  const QDate today = QDate::currentDate();
  std::vector<QDate> days;
  // A day that falls on today moves on by one: on the 15th the result is 8, 16 and 22. The latest
  // possible day is 23, so the dates exist in every month and never coincide.
  for (int day : {8, 15, 22})
    days.emplace_back(today.year(), today.month(), day == today.day() ? day + 1 : day);
  return CalendarPopup::format_dates(days);
}

}  // namespace

void shoot_one_to_one_screens(BNIApp& shell, const GalleryCamera& camera) {
  QWidget* window = shell.host().window();
  shell.pages().open_workspace("one_to_one");
  auto* workspace = qobject_cast<OneToOneWorkspace*>(shell.pages().current());
  settle_until([] { return true; });
  const auto members = gallery::chapter_members();
  // Uses indexes up to 9, so the sample chapter needs at least ten members.
  for (std::size_t i : {0u, 2u, 4u, 9u}) workspace->members().set_checked(members[i], true);
  workspace->set_topic_choice("深度認識");
  workspace->set_dates(three_days());
  select_tab(workspace, "oneToOneSideTabs", kTipsTab);
  camera.shoot(window, "one-to-one-main", {});

  select_tab(workspace, "oneToOneSideTabs", kDatesTab);
  if (auto* dates = workspace->findChild<DateField*>(QStringLiteral("oneToOneDateField"))) {
    CalendarPopup* popup = dates->open_calendar();
    settle_until([popup] { return popup->isVisible(); });
    // The calendar is a window of its own, which grabbing the main window alone would leave out,
    // so both are combined into one picture.
    camera.shoot_image([window, popup] { return grab_with_popup(window, popup); },
                       "one-to-one-calendar");
    popup->reject();
    settle_until([] { return true; });
  }

  select_tab(workspace, "oneToOneTabs", 1);
  search_partners(&workspace->partners(), "陳");
  workspace->partners().set_partner_checked({"陳雅婷 Tina Chen", "雅婷美學診所", "大安精英分會"},
                                            true);
  workspace->partners().set_partner_checked(
      {"孫明哲 Michael Sun", "明哲聯合會計師事務所", "新竹竹科分會"}, true);
  // Scrolls again for each language, because texts of another length can move the group.
  camera.shoot(window, "one-to-one-cross",
               [workspace] { scroll_to(workspace, "crossResultsGroup"); });

  select_tab(workspace, "oneToOneTabs", 2);
  auto* topics = workspace->findChild<RecordListTab*>(QStringLiteral("topicListTab"));
  // Selects the second topic, which edit_selected() opens further down.
  if (auto* list = workspace->findChild<QListWidget*>(QStringLiteral("topicListView")))
    list->setCurrentRow(1);
  camera.shoot(window, "one-to-one-topics", {});
  // The callback shoots the editor while it is open and then rejects it; this ends the modal
  // dialog, so that edit_selected() can return, and accepts no changes.
  if (topics != nullptr)
    while_modal_open(
        "topicEditor",
        [&](QWidget* editor) {
          camera.shoot(editor, "one-to-one-topic-editor", {});
          if (auto* dialog = qobject_cast<QDialog*>(editor)) dialog->reject();
        },
        [topics] { topics->edit_selected(); });
}

}  // namespace kestrano::app
