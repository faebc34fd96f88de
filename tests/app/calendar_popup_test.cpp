// The date field and its month calendar, offscreen, with "today" on a fake clock.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/calendar_popup.h"
#include "app/date_field.h"
#include "app/localize.h"
#include "app/palette.h"
#include "app_support.h"
#include "core/clock.h"
#include "i18n/translator.h"
#include "portal/one_to_one_utils.h"

namespace kestrano::app {
namespace {

using testing::press;

// Each test gets its own clock, window and fields, while the locale is shared by the whole process
// and so is set on the way in and again on the way out. The usual path is make_field, open, some
// clicks or keys, then a look at the popup's widgets and at the field's text.
class Calendar : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("zh_TW");
    // Built in local time, so the fake today is 15 March 2025 in whatever zone the tests run. Noon
    // keeps it well away from a change of date.
    const QDateTime noon(QDate(2025, 3, 15), QTime(12, 0));
    clock->set_wall(std::chrono::system_clock::from_time_t(noon.toSecsSinceEpoch()));
    window.resize(480, 120);
  }
  // A test that stops at a failed ASSERT after switching to English would otherwise hand English
  // to the next test.
  void TearDown() override { i18n::set_locale("zh_TW"); }

  DateField* make_field(bool multiple, const std::string& text) {
    // The window owns the field, so fields made in a loop stay in it until the test ends. All of
    // them share the one fake clock.
    auto* field = new DateField(&window, 14, multiple, clock);
    field->set_text(text);
    window.show();
    // A child added to a window already on screen stays hidden until shown itself, which matters
    // from the second field on. The window has no layout here, so adjustSize gives the field its
    // size.
    field->show();
    field->adjustSize();
    return field;
  }

  // Opened as the button opens it, and active so that keys reach it.
  CalendarPopup* open(DateField* field) {
    QTest::mouseClick(field->button(), Qt::LeftButton);
    // Calendars closed earlier in the test may linger until their deferred deletion.
    CalendarPopup* popup = nullptr;
    // The search goes through the window because it is the popup's parent, not the field. Only a
    // visible popup counts, so loops must close each popup before opening the next one.
    for (auto* shown : window.findChildren<CalendarPopup*>(QStringLiteral("calendarPopup")))
      if (shown->isVisible()) popup = shown;
    // ASSERT_NE needs a function returning void, so this records the failure and returns null.
    // Callers then stop with an ASSERT of their own.
    EXPECT_NE(popup, nullptr);
    if (popup == nullptr) return nullptr;
    QApplication::setActiveWindow(popup);
    EXPECT_TRUE(QTest::qWaitForWindowActive(popup));
    return popup;
  }

  // Members are built in this order and destroyed in reverse. The window, a QWidget, needs a live
  // QApplication, so the guard has to stay declared ahead of it.
  testing::QAppGuard guard;
  std::shared_ptr<core::FakeClock> clock = std::make_shared<core::FakeClock>();
  QWidget window;
};

// Finds the day by number in the month now shown, and gives null if there is no such button. Look
// it up again after turning the month instead of keeping the pointer.
QPushButton* day(CalendarPopup* popup, int d) {
  return popup->findChild<QPushButton*>(QStringLiteral("calendarDay_%1").arg(d));
}

void click(CalendarPopup* popup, const char* name) {
  auto* button = popup->findChild<QPushButton*>(QString::fromLatin1(name));
  // A failed ASSERT here leaves only this helper. The test itself goes on, and its later checks
  // fail too.
  ASSERT_NE(button, nullptr) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

void click_day(CalendarPopup* popup, int d) {
  QPushButton* button = day(popup, d);
  ASSERT_NE(button, nullptr) << "day " << d;
  QTest::mouseClick(button, Qt::LeftButton);
}

// The states compared in these tests are "plain", "today" and "selected". Selected wins over
// today: the 15th of March reads "today" until it is picked and again after the selection is
// cleared.
std::string state(CalendarPopup* popup, int d) {
  QPushButton* button = day(popup, d);
  return button == nullptr ? "missing" : utf8(button->property("dayState").toString());
}

// Days of the month shown drawn as selected.
std::vector<int> marked(CalendarPopup* popup) {
  std::vector<int> days;
  // Runs to 31 for every month, since a day without a button reads "missing" and is passed over.
  // The result is ascending whatever the order of the clicks.
  for (int d = 1; d <= 31; ++d)
    if (state(popup, d) == "selected") days.push_back(d);
  return days;
}

std::string title(CalendarPopup* popup) {
  return text_source(popup->findChild<QLabel*>(QStringLiteral("calendarTitle")));
}

std::string count(CalendarPopup* popup) {
  return text_source(popup->findChild<QLabel*>(QStringLiteral("calendarCount")));
}

// Empty when nothing has the focus, so a lost focus shows up as a failed comparison and not as a
// crash.
std::string focused() {
  QWidget* focus = QApplication::focusWidget();
  return focus == nullptr ? "" : utf8(focus->objectName());
}

// A closed popup may be only hidden or already deleted, depending on whether its deferred deletion
// has run. QPointer turns null on deletion, so tests in which the popup closes itself hold one
// instead of a plain pointer.
bool closed(const QPointer<CalendarPopup>& popup) {
  return popup.isNull() || !popup->isVisible();
}

// The day's background, painted: left of the number, inside the 1-pixel border.
QColor painted(CalendarPopup* popup, int d) {
  QPushButton* button = day(popup, d);
  // grab renders the button into an image without reading the screen, so it works offscreen too.
  return button->grab().toImage().pixelColor(2, button->height() / 2);
}

TEST_F(Calendar, PickedDaysAreWrittenAscendingJoinedByIdeographicCommas) {
  DateField* field = make_field(true, "");
  // Attached after make_field, whose own set_text would otherwise be counted.
  QSignalSpy changed(field, &DateField::changed);
  QPointer<CalendarPopup> popup = open(field);
  ASSERT_TRUE(popup);
  EXPECT_EQ(title(popup), "2025 年 3 月");
  // Clicked out of order, so the ascending text must come from sorting and not from the order of
  // the picks.
  for (int d : {3, 1, 2}) click_day(popup, d);
  EXPECT_EQ(marked(popup), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(count(popup), "已選 3 天");
  EXPECT_EQ(field->text(), "") << "nothing is written before 完成";
  click(popup, "calendarDone");
  EXPECT_TRUE(closed(popup));
  const std::string written = "01/03/2025、02/03/2025、03/03/2025";
  EXPECT_EQ(field->text(), written);
  // Three picks give one signal, because the field is written once, on Done.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toString(), qs(written));
  // The one-to-one parser reads the calendar's text back unchanged.
  EXPECT_EQ(portal::parse_one_to_one_dates(written),
            (std::vector<std::string>{"01/03/2025", "02/03/2025", "03/03/2025"}));
}

TEST_F(Calendar, OpensOnTheEarliestDateAndMarksEachDateInItsOwnMonth) {
  // The later date comes first in the text, so opening on February shows that the earliest date is
  // chosen and not the first one written.
  DateField* field = make_field(true, "10/03/2025、20/02/2025");
  CalendarPopup* popup = open(field);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(title(popup), "2025 年 2 月");
  EXPECT_EQ(marked(popup), std::vector<int>{20});
  // The 10th is picked in March only. Days are matched by full date, so the same number in
  // February stays plain.
  EXPECT_EQ(state(popup, 10), "plain");
  // The count covers the whole selection, while marked sees just the month shown: two dates
  // against one marked day.
  EXPECT_EQ(count(popup), "已選 2 天");
  EXPECT_EQ(painted(popup, 20), QColor(palette::GREEN));
  EXPECT_EQ(painted(popup, 10), QColor(palette::SURFACE));

  click(popup, "calendarNextMonth");
  EXPECT_EQ(title(popup), "2025 年 3 月");
  EXPECT_EQ(marked(popup), std::vector<int>{10});
  EXPECT_EQ(state(popup, 15), "today");
  EXPECT_EQ(state(popup, 20), "plain");
  EXPECT_EQ(painted(popup, 10), QColor(palette::GREEN));
  EXPECT_EQ(painted(popup, 15), QColor(palette::BRAND));
  popup->close();
  // Closing without Done writes nothing, so even the unsorted order of the original text survives.
  EXPECT_EQ(field->text(), "10/03/2025、20/02/2025");
}

TEST_F(Calendar, TurningPastTheEndOfTheYearChangesTheYear) {
  struct Case {
    const char* start;
    const char* button;
    const char* title;
    int year;
    int month;
  };
  // One step forward from December 2025 must give month 1 of 2026, and one step back from January
  // 2025 month 12 of 2024. Both the title and the numeric accessors are checked.
  const Case cases[] = {
      {"05/12/2025", "calendarNextMonth", "2026 年 1 月", 2026, 1},
      {"05/01/2025", "calendarPrevMonth", "2024 年 12 月", 2024, 12},
  };
  for (const auto& c : cases) {
    CalendarPopup* popup = open(make_field(true, c.start));
    ASSERT_NE(popup, nullptr);
    click(popup, c.button);
    EXPECT_EQ(title(popup), c.title) << c.start;
    EXPECT_EQ(popup->shown_year(), c.year) << c.start;
    EXPECT_EQ(popup->shown_month(), c.month) << c.start;
    EXPECT_EQ(marked(popup), std::vector<int>{}) << "the 5th of another month";
    // Needed before the next pass, as open looks for a visible calendar among all those in the
    // window.
    popup->close();
  }
}

TEST_F(Calendar, WhatTheOpeningTextSelectsAndShows) {
  struct Case {
    const char* text;
    int year;
    int month;
    std::vector<int> marked;
  };
  // Text that yields no dates falls back to the clock's month, March 2025, with nothing marked.
  // Dates are read day first and need no leading zeros, so 1/2/2024 is the 1st of February. A
  // semicolon separates dates as well as the ideographic comma does.
  const Case cases[] = {
      {"", 2025, 3, {}},
      {"next tuesday", 2025, 3, {}},
      {"31/04/2025", 2025, 3, {}},              // not a real date
      {"01/04/2025、31/04/2025", 2025, 3, {}},  // one bad date: nothing is read
      {"1/2/2024", 2024, 2, {1}},
      {"03/05/2025; 01/05/2025", 2025, 5, {1, 3}},
  };
  for (const auto& c : cases) {
    CalendarPopup* popup = open(make_field(true, c.text));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->shown_year(), c.year) << c.text;
    EXPECT_EQ(popup->shown_month(), c.month) << c.text;
    EXPECT_EQ(marked(popup), c.marked) << c.text;
    popup->close();
  }
}

TEST_F(Calendar, SingleDateButtonsWriteAndCloseOrLeaveTheField) {
  // In a single-date calendar each of these buttons closes the popup at once, with no Done step.
  // Clear writes an empty text, while Close leaves the 07/03/2025 that every pass starts with.
  const std::pair<const char*, const char*> cases[] = {
      {"calendarDay_9", "09/03/2025"},
      {"calendarToday", "15/03/2025"},
      {"calendarClear", ""},  // 清空(=今天): the portal's own date
      {"calendarClose", "07/03/2025"},
  };
  for (const auto& [button, written] : cases) {
    DateField* field = make_field(false, "07/03/2025");
    QPointer<CalendarPopup> popup = open(field);
    ASSERT_TRUE(popup);
    EXPECT_EQ(title_source(popup), "選擇日期");
    EXPECT_EQ(marked(popup), std::vector<int>{7});
    click(popup, button);
    EXPECT_TRUE(closed(popup)) << button;
    EXPECT_EQ(field->text(), written) << button;
  }
}

TEST_F(Calendar, TheCountFollowsTheSelection) {
  DateField* field = make_field(true, "");
  CalendarPopup* popup = open(field);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(count(popup), "已選 0 天");
  // The clicks below therefore fall in April. Picking the 2nd and 3rd and then the 2nd again
  // leaves the 3rd of April alone.
  click(popup, "calendarNextMonth");
  const std::pair<int, const char*> clicks[] = {
      {2, "已選 1 天"}, {3, "已選 2 天"}, {2, "已選 1 天"}};  // a second click unpicks
  for (const auto& [d, shown] : clicks) {
    click_day(popup, d);
    EXPECT_EQ(count(popup), shown) << d;
  }
  // 今天 goes back to the current month and picks today.
  click(popup, "calendarToday");
  EXPECT_EQ(title(popup), "2025 年 3 月");
  EXPECT_EQ(marked(popup), std::vector<int>{15});
  // The 3rd of April is still selected though March is shown, so today makes two.
  EXPECT_EQ(count(popup), "已選 2 天");
  // Clear empties the selection in every month, not just the one shown. With several dates allowed
  // it leaves the popup open, unlike in the single-date calendar, so Done is still needed to write
  // the field.
  click(popup, "calendarClear");
  EXPECT_EQ(count(popup), "已選 0 天");
  EXPECT_EQ(marked(popup), std::vector<int>{});
  EXPECT_EQ(state(popup, 15), "today");
  click(popup, "calendarDone");
  EXPECT_EQ(field->text(), "");
}

TEST_F(Calendar, OneDayReadsSingularInEnglish) {
  i18n::set_locale("en");
  CalendarPopup* popup = open(make_field(true, ""));
  ASSERT_NE(popup, nullptr);
  auto* label = popup->findChild<QLabel*>(QStringLiteral("calendarCount"));
  // Reads the label's displayed text, since the point is the English plural: one pick gives "day",
  // the second "days".
  const std::pair<int, const char*> clicks[] = {{2, "1 day selected"}, {3, "2 days selected"}};
  for (const auto& [d, shown] : clicks) {
    click_day(popup, d);
    EXPECT_EQ(utf8(label->text()), shown) << d;
  }
  i18n::set_locale("zh_TW");
}

TEST_F(Calendar, KeysMoveTheDayAcrossMonthsAndEscapeKeepsTheField) {
  DateField* field = make_field(true, "");
  QPointer<CalendarPopup> popup = open(field);
  ASSERT_TRUE(popup);
  // With an empty field the focus starts on today, the 15th.
  EXPECT_EQ(focused(), "calendarDay_15");
  press(Qt::Key_Right);
  EXPECT_EQ(focused(), "calendarDay_16");
  press(Qt::Key_Space);
  // Moving the focus selects nothing. Space picks the focused day, so the 15th it started from
  // stays unmarked.
  EXPECT_EQ(marked(popup), std::vector<int>{16});
  EXPECT_EQ(count(popup), "已選 1 天");
  // Three weeks down from the 16th of March is the 6th of April.
  for (int i = 0; i < 3; ++i) press(Qt::Key_Down);
  EXPECT_EQ(title(popup), "2025 年 4 月");
  EXPECT_EQ(focused(), "calendarDay_6");
  press(Qt::Key_Space);
  // Five presses go from the 6th to the 1st of April, and the sixth crosses back to the 31st of
  // March.
  for (int i = 0; i < 6; ++i) press(Qt::Key_Left);
  EXPECT_EQ(title(popup), "2025 年 3 月");
  EXPECT_EQ(focused(), "calendarDay_31");
  // Return picks the day just as Space does, and with several dates allowed the calendar stays
  // open.
  press(Qt::Key_Return);
  EXPECT_EQ(marked(popup), (std::vector<int>{16, 31}));
  // April has no 31st: the day stops at its last.
  press(Qt::Key_PageDown);
  EXPECT_EQ(title(popup), "2025 年 4 月");
  EXPECT_EQ(focused(), "calendarDay_30");
  press(Qt::Key_Space);
  EXPECT_EQ(marked(popup), (std::vector<int>{6, 30}));
  // Space on a picked day unpicks it, so the 30th of April is gone from the final selection.
  press(Qt::Key_Space);
  EXPECT_EQ(marked(popup), std::vector<int>{6});
  press(Qt::Key_PageUp);
  EXPECT_EQ(title(popup), "2025 年 3 月");
  // selected gives the dates of all months in ascending order, where marked would show only the
  // two in March.
  EXPECT_EQ(popup->selected(),
            (std::vector<QDate>{QDate(2025, 3, 16), QDate(2025, 3, 31), QDate(2025, 4, 6)}));
  // Three dates are selected at this point, and Escape drops them all without writing.
  press(Qt::Key_Escape);
  EXPECT_TRUE(closed(popup));
  EXPECT_EQ(field->text(), "");
}

TEST_F(Calendar, ReturnPicksTheFocusedDayInASingleDateCalendar) {
  DateField* field = make_field(false, "");
  QPointer<CalendarPopup> popup = open(field);
  ASSERT_TRUE(popup);
  // Up is a week back, from the 15th to the 8th, and Left one day more, to the 7th.
  press(Qt::Key_Up);
  press(Qt::Key_Left);
  EXPECT_EQ(focused(), "calendarDay_7");
  // One Return picks, writes and closes, where a calendar for several dates would only mark the
  // day.
  press(Qt::Key_Return);
  EXPECT_TRUE(closed(popup));
  EXPECT_EQ(field->text(), "07/03/2025");
}

TEST_F(Calendar, TextsFollowALanguageSwitch) {
  DateField* field = make_field(true, "20/02/2025");
  CalendarPopup* popup = open(field);
  ASSERT_NE(popup, nullptr);
  i18n::set_locale("en");
  // Only the field's window is passed in. The open popup is a window of its own but also a child
  // of this one, and its texts must follow.
  refresh_widgets(&window);
  auto* title_label = popup->findChild<QLabel*>(QStringLiteral("calendarTitle"));
  EXPECT_EQ(title_label->text(), QStringLiteral("2/2025"));
  EXPECT_EQ(popup->windowTitle(), QStringLiteral("Choose several dates"));
  EXPECT_EQ(field->button()->text(), QStringLiteral("Choose several days"));
  // The longer translation widens the button, even with the field squeezed to its minimum.
  testing::wait_until([] { return false; }, 20);
  field->resize(field->minimumSizeHint());
  testing::wait_until([] { return false; }, 20);
  EXPECT_EQ(testing::settled_cut_off(field->button()), "");
  EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("calendarWeekday_1"))->text(),
            QStringLiteral("Mon"));
  EXPECT_EQ(popup->findChild<QPushButton*>(QStringLiteral("calendarPrevMonth"))->accessibleName(),
            QStringLiteral("Previous month"));
  EXPECT_EQ(day(popup, 20)->accessibleName(), QStringLiteral("20/2/2025"));
  EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("calendarCount"))->text(),
            QStringLiteral("1 day selected"));
  // A month turned after the switch is shown in the new language too.
  click(popup, "calendarNextMonth");
  // The label found before the turn is still the one in use: turning the month changes its text
  // and does not replace it.
  EXPECT_EQ(title_label->text(), QStringLiteral("3/2025"));
  i18n::set_locale("zh_TW");
  refresh_widgets(&window);
  EXPECT_EQ(title_label->text(), QStringLiteral("2025 年 3 月"));
  // The calendar was turned to March above, so the same day number now names another month.
  EXPECT_EQ(day(popup, 20)->accessibleName(), QStringLiteral("2025 年 3 月 20 日"));
  EXPECT_EQ(popup->findChild<QPushButton*>(QStringLiteral("calendarPrevMonth"))->text(),
            QStringLiteral("◀"));
}

TEST_F(Calendar, TheFieldOpensOneFixedSizeCalendarTransientForItsWindow) {
  struct Case {
    bool multiple;
    const char* button;
    const char* title;
    std::vector<const char*> names;
    std::vector<const char*> absent;
  };
  const Case cases[] = {
      {false,
       "選擇日期",
       "選擇日期",
       {"calendarPrevMonth", "calendarNextMonth", "calendarToday", "calendarClear",
        "calendarClose"},
       {"calendarDone", "calendarCount"}},
      {true,
       "選擇多日",
       "選擇多個日期",
       {"calendarPrevMonth", "calendarNextMonth", "calendarToday", "calendarClear", "calendarDone"},
       {"calendarClose"}},
  };
  for (const auto& c : cases) {
    DateField* field = make_field(c.multiple, "");
    EXPECT_EQ(text_source(field->button()), c.button);
    EXPECT_EQ(field->edit()->objectName(), QStringLiteral("dateFieldEdit"));
    EXPECT_EQ(field->button()->objectName(), QStringLiteral("dateFieldButton"));
    // QRect::right is x + width - 1, hence the extra 1. An edit at x 0 and 100 wide has its right
    // at 99, and a button at 104 gives 104 - 99 - 1 = 4 pixels of gap.
    EXPECT_EQ(field->button()->x() - field->edit()->geometry().right() - 1, 4);
    CalendarPopup* popup = open(field);
    ASSERT_NE(popup, nullptr);
    // Asking again while the calendar is open returns the same popup and does not make a second
    // one.
    EXPECT_EQ(field->open_calendar(), popup) << "one calendar per field";
    EXPECT_EQ(popup->parentWidget(), &window);
    // It has a parent and is still a top-level window, which is what lets it be transient for the
    // field's window.
    EXPECT_TRUE(popup->isWindow());
    EXPECT_EQ(title_source(popup), c.title);
    EXPECT_EQ(popup->minimumSize(), popup->maximumSize()) << "not resizable";
    for (const char* name : c.names) {
      auto* button = popup->findChild<QPushButton*>(QString::fromLatin1(name));
      ASSERT_NE(button, nullptr) << name;
      // Either a visible text or an accessible name will do, so an arrow button can be named for
      // screen readers alone.
      EXPECT_FALSE(button->accessibleName().isEmpty() && button->text().isEmpty()) << name;
    }
    for (const char* name : c.absent)
      EXPECT_EQ(popup->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(day(popup, 1)->accessibleName(), QStringLiteral("2025 年 3 月 1 日"));
    // March 2025 begins on a Saturday; weeks begin on Monday.
    auto column_of = [&](QWidget* widget) {
      // Compares x positions, so a day belongs to the weekday label standing at the same left
      // edge. Column 1 is Monday. Zero is no real column, so a misaligned day fails the checks
      // below.
      for (int column = 1; column <= 7; ++column) {
        auto* name = popup->findChild<QLabel*>(QStringLiteral("calendarWeekday_%1").arg(column));
        if (name->x() == widget->x()) return column;
      }
      return 0;
    };
    EXPECT_EQ(column_of(day(popup, 1)), 6);
    EXPECT_EQ(column_of(day(popup, 3)), 1);
    // The 31st is 28 days after Monday the 3rd, so it is back in the first column.
    EXPECT_EQ(column_of(day(popup, 31)), 1);
    popup->close();
  }
  DateField* typed = make_field(false, "");
  // Attached after make_field again, so exactly one signal stands for the set_text below. Text set
  // from code is announced just like a picked date.
  QSignalSpy changed(typed, &DateField::changed);
  typed->set_text("01/01/2026");
  EXPECT_EQ(typed->text(), "01/01/2026");
  EXPECT_EQ(typed->edit()->text(), QStringLiteral("01/01/2026"));
  EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace kestrano::app
