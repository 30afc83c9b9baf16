// The distance in days between two dates read the plain way, each date converted on its own
// and in order: what the scan's DateDistance (calendar/date.h) must always agree with.
#pragma once

#include <cstdint>
#include <string_view>

#include "calendar/date.h"

namespace lorvant::testing {

// |Date2Julian(first) - Date2Julian(second)|, first converted first (so a year below 1583
// in either throws YearBeforeCalendar, first's before second's).
inline int64_t DateDiffDays(std::string_view first, std::string_view second) {
  const int64_t j1 = Date2Julian(first);
  const int64_t j2 = Date2Julian(second);
  return j1 >= j2 ? j1 - j2 : j2 - j1;
}

}  // namespace lorvant::testing
