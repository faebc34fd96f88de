/*
 * Converts between time points and calendar fields, and does date arithmetic by turning a date
 * into a day count and back. Because the count knows no time zone, adding days and finding the
 * weekday are not disturbed by clock changes. Only system_local consults the computer's zone;
 * utc_local and utc_instant undo each other for whole seconds.
 */
#include "automation/local_time.h"

#include <time.h>

#include <cstdio>

namespace kestrano::automation {
namespace {

using std::chrono::system_clock;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil), so
// dates need no time zone and work before 1970 too.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // Years are counted from March so that the leap day comes last; January and February belong to
  // the year before.
  y -= m <= 2;
  // An era is 400 years or 146097 days. Taking off 399 first makes the division round down for
  // negative years: -1 gives era -1, not 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civil_from_days(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365, so the last day of a leap year does not spill
  // into the next one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // `mp` counts from March as 0, so 10 and 11 are January and February, and the next line moves
  // those to the following year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

long long days_of(const LocalDateTime& t) {
  return days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
}

long long floor_div(long long a, long long b) {
  // Division in C++ rounds toward zero, so a negative inexact quotient needs one less. Second -1
  // gives day -1 and leaves 86399, which is 23:59:59 on 1969-12-31.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

int weekday_of(const LocalDateTime& t) {
  // 1970-01-01 was a Thursday (3 counting Monday as 0).
  const long long w = (days_of(t) + 3) % 7;
  // The remainder keeps the sign of a negative count: day -4 gives -1, which becomes 6, a Sunday.
  return static_cast<int>(w < 0 ? w + 7 : w);
}

LocalDateTime add_days(const LocalDateTime& t, int days) {
  LocalDateTime out = t;
  // The time of day stays as it was, and month and year ends carry over: January 31 plus 1 is
  // February 1.
  civil_from_days(days_of(t) + days, out.year, out.month, out.day);
  return out;
}

std::string format_local_minute(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return buf;
}

LocalDateTime system_local(system_clock::time_point t) {
  const time_t secs = system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  struct tm tm {};
  localtime_r(&secs, &tm);
  // The C structure counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalDateTime utc_local(system_clock::time_point t) {
  const long long secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  const long long days = floor_div(secs, 86400);
  const long long rest = secs - days * 86400;
  LocalDateTime out;
  civil_from_days(days, out.year, out.month, out.day);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  return out;
}

system_clock::time_point utc_instant(const LocalDateTime& t) {
  // Fields are summed without a range check, so hour 24 means midnight of the next day.
  const long long secs = days_of(t) * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
  return system_clock::time_point(std::chrono::seconds(secs));
}

}  // namespace kestrano::automation
