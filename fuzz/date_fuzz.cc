// The date arithmetic on arbitrary texts: no crash and no undefined behaviour, a year below
// 1583 ends the program (ProgramEnd) and nothing else does, the distance is symmetric and
// never negative, and for real dates the day number is the Julian day number.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "calendar/date.h"
#include "fuzz_check.h"
#include "system/program_end.h"

using lorvant::fuzz::Check;

namespace {

std::optional<int64_t> Julian(std::string_view date) {
  try {
    return lorvant::Date2Julian(date);
  } catch (const lorvant::ProgramEnd& end) {
    Check(end.code == 0 && lorvant::DateYear(date) < 1583, "only an early year ends the program");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CheckRealDate(input);
  const std::string first = input.ConsumeRandomLengthString(32);
  const std::string second = input.ConsumeRemainingBytesAsString();
  lorvant::DateMonth(first);
  lorvant::DateDay(first);
  const auto j1 = Julian(first);
  const auto j2 = Julian(second);
  try {
    const int64_t diff = lorvant::DateDiffDays(first, second);
    Check(j1 && j2, "the distance ends the program when either date does");
    Check(diff >= 0 && diff == (*j1 > *j2 ? *j1 - *j2 : *j2 - *j1), "the distance is |j1 - j2|");
    Check(diff == lorvant::DateDiffDays(second, first), "the distance is symmetric");
  } catch (const lorvant::ProgramEnd&) {
    Check(!j1 || !j2, "the distance ends the program only when a date does");
  }
  return 0;
}
