/*
 * Checks date handling for form fields whose order and separator are not known beforehand. The
 * format is worked out from the field values, and the start of a range is counted back from its
 * end field and written in that same format. Separate tests decide whether a field holds a date,
 * by its value or by its name.
 */
#include "portal/tracking_dates.h"

#include <gtest/gtest.h>

namespace kestrano::portal {
namespace {

// A part above 12 cannot be a month, so 03/15/2025 settles on MDY. 01/02/2025 fits both orders and
// falls to DMY, yet a later, clearer value in the list still decides.
TEST(DateFormat, DetectsFromFieldValues) {
  struct Case {
    std::vector<std::string> values;
    DateFormat want;
  } cases[] = {
      {{"03/15/2025", "04/15/2025"}, {DateOrder::MDY, '/'}},
      {{"15-03-2025"}, {DateOrder::DMY, '-'}},
      {{"2025/03/15"}, {DateOrder::YMD, '/'}},
      {{"01/02/2025"}, {DateOrder::DMY, '/'}},
      {{"", "01/02/2025", "2025-01-30"}, {DateOrder::YMD, '-'}},
      {{"03/15-2025", "13-01-2025"}, {DateOrder::DMY, '-'}},  // mixed separators decide nothing
      {{}, {DateOrder::DMY, '/'}},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_date_format(c.values), c.want);
}

TEST(DateFormat, StartDateFromEndField) {
  const CivilDate today{2026, 1, 10};
  EXPECT_EQ(range_start_text({"01/08/2025", "01/09/2025"}, 170, today), "15/03/2025");
  EXPECT_EQ(range_start_text({"2025-08-01", "2025-09-01"}, 170, today), "2025-03-15");
  EXPECT_EQ(range_start_text({"08/01/2025", "09/13/2025"}, 1, today), "09/12/2025");
  // No usable end date: counted back from today.
  EXPECT_EQ(range_start_text({"01/01/2026", ""}, 10, today), "31/12/2025");
  EXPECT_EQ(range_start_text({"x"}, 0, {2024, 3, 1}), "01/03/2024");
  // 31 February does not exist, so the count starts from today, and one day before 1 March 2024 is
  // the leap day.
  EXPECT_EQ(range_start_text({"", "31/02/2025"}, 1, {2024, 3, 1}), "29/02/2024");
}

TEST(DateFields, ValueAndNameTests) {
  EXPECT_TRUE(looks_like_date("15/03/2025"));
  EXPECT_TRUE(looks_like_date(" 2025-3-15 "));
  EXPECT_TRUE(looks_like_date("1/2-25"));
  EXPECT_FALSE(looks_like_date("2025/03/15/1"));
  EXPECT_FALSE(looks_like_date("abc"));
  // The letters "date" inside a longer word do not count, as in "mandate"; "lastUpdate dateFrom"
  // passes through its second name.
  struct Case {
    const char* joined;
    bool date;
  } names[] = {{"fromDate", true},           {"updateTime", false}, {"validate", false},
               {"candidateName", false},     {"mandate", false},    {"x jqCalendar", true},
               {"start_dt", true},           {"width", false},      {"ui-datepicker", true},
               {"lastUpdate dateFrom", true}};
  for (const auto& n : names) EXPECT_EQ(looks_like_date_field_name(n.joined), n.date) << n.joined;
}

}  // namespace
}  // namespace kestrano::portal
