// The date arithmetic on arbitrary texts: no crash and no undefined behaviour, a year below
// 1583 stops the conversion (YearBeforeCalendar) and nothing else does, the distance is symmetric
// and never negative, for real dates the day number is the Julian day number, and a two-digit year
// is read as the one nearest to today.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "calendar/date.h"
#include "fuzz_check.h"

using lorvant::fuzz::Check;

namespace {

std::optional<int64_t> Julian(std::string_view date) {
  try {
    return lorvant::Date2Julian(date);
  } catch (const lorvant::YearBeforeCalendar& stop) {
    Check(stop.date == date && lorvant::DateYear(date) < 1583, "only an early year stops it");
    return std::nullopt;
  }
}

// The Julian day number of a real date, by the standard library's calendar.
int64_t CivilJulian(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  const sys_days days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  return days.time_since_epoch().count() + 2440588;
}

void CheckRealDate(FuzzedDataProvider& input) {
  const int year = input.ConsumeIntegralInRange(1583, 9999);
  const unsigned month = input.ConsumeIntegralInRange(1u, 12u);
  const auto last = std::chrono::year_month_day_last(
      std::chrono::year{year}, std::chrono::month_day_last{std::chrono::month{month}});
  const unsigned day = input.ConsumeIntegralInRange(1u, static_cast<unsigned>(last.day()));
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", month, day, year);
  Check(lorvant::Date2Julian(text) == CivilJulian(year, month, day),
        "a real date's day number is its Julian day number");
}

// A two-digit year seen from a real today is the year of that number nearest to today: at most
// half a century (18263 days) away, and nearer than the same date a century before or after.
void CheckNearestCentury(FuzzedDataProvider& input) {
  const int year = input.ConsumeIntegralInRange(1800, 9899);
  const unsigned month = input.ConsumeIntegralInRange(1u, 12u);
  const unsigned day = input.ConsumeIntegralInRange(1u, 28u);
  const int twoDigits = input.ConsumeIntegralInRange(0, 99);
  char today[16], written[16];
  std::snprintf(today, sizeof today, "%02u-%02u-%04d", month, day, year);
  std::snprintf(written, sizeof written, "%02u-%02u-%02d", input.ConsumeIntegralInRange(1u, 12u),
                input.ConsumeIntegralInRange(1u, 28u), twoDigits);
  const int64_t chosen = lorvant::NearestCenturyYear(written, today);
  Check(chosen % 100 == twoDigits, "the year has the two digits written");
  auto distance = [&](int64_t y) {
    const std::string date = std::string(written, 6) + std::to_string(y);
    return lorvant::DateDistance().Days(date, today);
  };
  Check(distance(chosen) <= 18263, "at most half a century away");
  Check(distance(chosen) <= distance(chosen - 100) && distance(chosen) <= distance(chosen + 100),
        "no other century is nearer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CheckRealDate(input);
  CheckNearestCentury(input);
  const std::string first = input.ConsumeRandomLengthString(32);
  const std::string second = input.ConsumeRemainingBytesAsString();
  lorvant::DateMonth(first);
  lorvant::DateDay(first);
  const auto j1 = Julian(first);
  const auto j2 = Julian(second);
  try {
    const int64_t diff = lorvant::DateDistance().Days(first, second);
    Check(j1 && j2, "the distance ends the program when either date does");
    Check(diff >= 0 && diff == (*j1 > *j2 ? *j1 - *j2 : *j2 - *j1), "the distance is |j1 - j2|");
    Check(diff == lorvant::DateDistance().Days(second, first), "the distance is symmetric");
  } catch (const lorvant::YearBeforeCalendar&) {
    Check(!j1 || !j2, "the distance ends the program only when a date does");
  }
  return 0;
}
