#include "calendar/date.h"

#include <algorithm>

#include "calendar/numeric.h"

namespace lorvant {
namespace {

constexpr int64_t kFirstYear = 1583;
// Years beyond this count as this one: the date is that far away either way, and the day
// arithmetic below stays far from the limits of 64 bits.
constexpr int64_t kLastYear = 1'000'000'000'000;

// Characters from (counting from 0) for count, or what of them the text has.
std::string_view Part(std::string_view date, std::size_t from, std::size_t count) {
  if (from >= date.size()) return {};
  return date.substr(from, count);
}

// The day number of a year at least 1583.
int64_t JulianDayOf(int16_t month, int16_t day, int64_t year) {
  year = std::min(year, kLastYear);
  // The year begins in March, so that February's leap day comes last.
  if (month > 2) {
    month = static_cast<int16_t>(month - 3);
  } else {
    month = static_cast<int16_t>(month + 9);
    --year;
  }
  int64_t century = year / 100;
  int64_t yearOfCentury = year % 100;
  int64_t centuryDays = (146097 * century) / 4;
  int64_t yearDays = (1461 * yearOfCentury) / 4;
  // Month and day have two characters each, so this stays well inside 16 bits.
  auto dayOfYear = static_cast<int16_t>((153 * month + 2) / 5 + day);
  return yearDays + centuryDays + dayOfYear + 1721119;
}

}  // namespace

int16_t DateMonth(std::string_view date) { return RoundToInt16(ReadNumber(Part(date, 0, 2))); }

int16_t DateDay(std::string_view date) { return RoundToInt16(ReadNumber(Part(date, 3, 2))); }

int64_t DateYear(std::string_view date) {
  return RoundToInt64(ReadNumber(Part(date, 6, std::string_view::npos)));
}

int64_t Date2Julian(std::string_view date) {
  const int16_t month = DateMonth(date);
  const int16_t day = DateDay(date);
  const int64_t year = DateYear(date);
  if (year < kFirstYear) throw YearBeforeCalendar{std::string(date)};
  return JulianDayOf(month, day, year);
}

int64_t DateDiffDays(std::string_view first, std::string_view second) {
  int64_t j1 = Date2Julian(first);
  int64_t j2 = Date2Julian(second);
  return j1 >= j2 ? j1 - j2 : j2 - j1;
}

int64_t NearestCenturyYear(std::string_view date, std::string_view today) {
  const int64_t todayJulian = Date2Julian(today);
  const int64_t todayYear = std::min(DateYear(today), kLastYear);
  const int16_t month = DateMonth(date);
  const int16_t day = DateDay(date);
  const int64_t twoDigits = (DateYear(date) % 100 + 100) % 100;
  const int64_t sameCentury = todayYear - todayYear % 100 + twoDigits;
  int64_t nearest = sameCentury;
  int64_t nearestDistance = -1;
  // Earliest first, so that of two equally near the earlier stays.
  for (int64_t year : {sameCentury - 100, sameCentury, sameCentury + 100}) {
    if (year < kFirstYear) continue;
    const int64_t julian = JulianDayOf(month, day, year);
    const int64_t distance = julian >= todayJulian ? julian - todayJulian : todayJulian - julian;
    if (nearestDistance < 0 || distance < nearestDistance) {
      nearest = year;
      nearestDistance = distance;
    }
  }
  return nearest;
}

}  // namespace lorvant
