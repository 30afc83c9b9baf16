// Date texts "MM-DD-YYYY" to day numbers, and the distance in days between two dates.
// The year is read without wrapping, so a six-digit year is simply a far-away date.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lorvant {

// A date whose year is below 1583 (or is not a number): the calendar cannot convert it, and
// the program stops. Thrown by Date2Julian; the purge that read the date turns it into the
// stop that names the log and the line (scan/undatable_line.h).
struct YearBeforeCalendar {
  std::string date;
};

inline constexpr const char* kYearBeforeCalendarText = "Date2Julian: Year is less than 1583";

int16_t DateMonth(std::string_view date);  // characters 1-2
int16_t DateDay(std::string_view date);    // characters 4-5
int64_t DateYear(std::string_view date);   // characters 7 to the end, not wrapped to 16 bits

// Julian day number; a year below 1583 throws YearBeforeCalendar.
int64_t Date2Julian(std::string_view date);

// The year that a date written with a two-digit year ("MM-DD-YY", year 0 to 99) means, seen
// from today ("MM-DD-YYYY"): the year of that number whose century puts the date nearest to
// today, so never more than about 50 years away; of two equally near, the earlier. A board
// running since the 1990s has calls of 09-06-93, which are of 1993 in 2026; on 01-02-2100 a
// call of 12-31-99 is of 2099. Years below 1583 are never chosen while another is possible.
int64_t NearestCenturyYear(std::string_view date, std::string_view today);

// |Date2Julian(first) - Date2Julian(second)|, first converted first, for a scan that measures
// every entry's date against today's, whose text changes once a day: the day number of second is
// kept and made again only when its text differs from the last one. Same result, same order of
// conversion, the same YearBeforeCalendar for a year below 1583.
class DateDistance {
 public:
  int64_t Days(std::string_view first, std::string_view second);

 private:
  struct MonthStart {
    int64_t key = -1;  // year * 100 + month
    int64_t julian = 0;
  };
  int64_t Julian(std::string_view date);

  std::array<MonthStart, 64> months_{};
  std::string second_;
  int64_t secondJulian_ = 0;
  bool known_ = false;
};

}  // namespace lorvant
