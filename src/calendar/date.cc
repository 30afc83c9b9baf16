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

// A part written in digits alone, at most 15 of them (the form of nearly every date in a
// log): its value, which the numeric reading would give too, worked out without it; -1 for
// any other part.
int64_t PlainNumber(std::string_view part) {
  if (part.empty() || part.size() > 15) return -1;
  int64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// MM-DD-YYYY in digits: the three parts at once, as DateMonth, DateDay and DateYear read them.
bool PlainDate(std::string_view date, int16_t& month, int16_t& day, int64_t& year) {
  if (date.size() != 10) return false;
  auto digit = [&](std::size_t i) { return static_cast<unsigned>(date[i] - '0'); };
  const unsigned m1 = digit(0), m2 = digit(1), d1 = digit(3), d2 = digit(4), y1 = digit(6),
                 y2 = digit(7), y3 = digit(8), y4 = digit(9);
  if ((m1 > 9) | (m2 > 9) | (d1 > 9) | (d2 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (y4 > 9)) {
    return false;
  }
  month = static_cast<int16_t>(m1 * 10 + m2);
  day = static_cast<int16_t>(d1 * 10 + d2);
  year = y1 * 1000 + y2 * 100 + y3 * 10 + y4;
  return true;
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

// A two-character part of a date: its digits, or the numeric reading of whatever it holds.
int16_t ShortPart(std::string_view part) {
  const int64_t plain = PlainNumber(part);
  return plain >= 0 ? static_cast<int16_t>(plain) : RoundToInt16(ReadNumber(part));
}

}  // namespace

int16_t DateMonth(std::string_view date) { return ShortPart(Part(date, 0, 2)); }

int16_t DateDay(std::string_view date) { return ShortPart(Part(date, 3, 2)); }

int64_t DateYear(std::string_view date) {
  int16_t month = 0, day = 0;
  int64_t year = 0;
  if (PlainDate(date, month, day, year)) return year;
  const std::string_view part = Part(date, 6, std::string_view::npos);
  const int64_t plain = PlainNumber(part);
  return plain >= 0 ? plain : RoundToInt64(ReadNumber(part));
}

int64_t Date2Julian(std::string_view date) {
  int16_t month = 0, day = 0;
  int64_t year = 0;
  if (!PlainDate(date, month, day, year)) {
    month = DateMonth(date);
    day = DateDay(date);
    year = DateYear(date);
  }
  if (year < kFirstYear) throw YearBeforeCalendar{std::string(date)};
  return JulianDayOf(month, day, year);
}

int64_t DateDistance::Julian(std::string_view date) {
  int16_t month = 0, day = 0;
  int64_t year = 0;
  if (!PlainDate(date, month, day, year)) return Date2Julian(date);
  // A plain date's day number is that of day 0 of its month plus its day, and a log holds
  // dates of a few months: the day 0 of each month met is kept.
  const int64_t key = year * 100 + month;
  MonthStart& start = months_[static_cast<std::size_t>(key) % months_.size()];
  if (start.key == key) return start.julian + day;
  const int64_t julian = Date2Julian(date);
  start = {key, julian - day};
  return julian;
}

int64_t DateDistance::Days(std::string_view first, std::string_view second) {
  const int64_t j1 = Julian(first);
  if (!known_ || second != second_) {
    // Marked unknown first: a conversion that throws leaves nothing half made.
    known_ = false;
    secondJulian_ = Date2Julian(second);
    second_.assign(second);
    known_ = true;
  }
  return j1 >= secondJulian_ ? j1 - secondJulian_ : secondJulian_ - j1;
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
