#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Date fields of the tracking sheet's query form: which inputs are dates, which order the
// portal writes them in, and the start date of the wanted range.
namespace kestrano::portal {

enum class DateOrder { DMY, MDY, YMD };

struct DateFormat {
  DateOrder order = DateOrder::DMY;
  char separator = '/';
  bool operator==(const DateFormat&) const = default;
};

struct CivilDate {
  int year = 0, month = 0, day = 0;
  bool operator==(const CivilDate&) const = default;
};

// A field value that looks like a date: 1-4 digits, "/" or "-", 1-2 digits, "/" or "-", 2-4 digits.
bool looks_like_date(std::string_view value);
// Fallback test on a field's name, id and class joined: datepicker, date (not in update,
// validate, candidate, mandate), calendar, or "dt" as a word of its own.
bool looks_like_date_field_name(std::string_view name_id_class);

// The format decided by the first value that fits only some readings; day/month/year with "/"
// when none decides.
DateFormat detect_date_format(const std::vector<std::string>& values);

std::optional<CivilDate> parse_date(std::string_view value, const DateFormat& format);
std::string format_date(const CivilDate& date, const DateFormat& format);
CivilDate add_days(const CivilDate& date, long long days);
CivilDate today_local();

// The start date text for a range ending at `end_value` (or today when it does not parse).
std::string range_start_text(const std::vector<std::string>& field_values, int days_back,
                             const CivilDate& today);

}  // namespace kestrano::portal
