// Date texts "MM-DD-YYYY" to day numbers, and the distance in days between two dates.
// The year is read without wrapping, so a six-digit year is simply a far-away date.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lorvant {

int16_t DateMonth(std::string_view date);  // characters 1-2
int16_t DateDay(std::string_view date);    // characters 4-5
int64_t DateYear(std::string_view date);   // characters 7 to the end, not wrapped to 16 bits

// Julian day number; a year below 1583 ends the program (EndProgram with exit code 0 and
// the message "Date2Julian: Year is less than 1583").
int64_t Date2Julian(std::string_view date);

// |Date2Julian(first) - Date2Julian(second)|, first converted first.
int64_t DateDiffDays(std::string_view first, std::string_view second);

// DateDiffDays for a scan that measures every entry's date against today's, whose text
// changes once a day: the day number of second is kept and made again only when its text
// differs from the last one. Same result, same order of conversion, same end of the program
// on a year below 1583.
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
