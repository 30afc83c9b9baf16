// A log line whose date the calendar cannot read (a two-digit or missing year): the purge
// stops before it has changed anything. The stop names the log, the line's number and its
// text on the screen, in the account and in LORVANT.ERR, says that --keep-undatable would
// keep such lines and purge the rest, removes the side files, leaves the log as it was and
// ends the program with kExitUndatableLine. With that option the line stays where it is,
// unjudged, and the purge goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/date.h"
#include "commit/output.h"
#include "purge/program_context.h"

namespace lorvant {

// Where the scan met the date: the line's (or record's) number from 1, and its text.
struct UndatableLine {
  int64_t number = 0;
  std::string text;
};

// Runs judge() for line number of the scan; a date the calendar cannot read becomes an
// UndatableLine that carries a copy of the line (the scan's view of it does not outlive
// the scan). With --keep-undatable (keptUndatable given) it is kept instead, unjudged:
// *keptUndatable is then true, and the result false.
template <class Judge>
bool JudgeDated(int64_t number, std::string_view text, Judge&& judge,
                bool* keptUndatable = nullptr) {
  try {
    return judge();
  } catch (const YearBeforeCalendar&) {
    if (keptUndatable == nullptr) throw UndatableLine{number, std::string(text)};
    *keptUndatable = true;
    return false;
  }
}

// What a scan shows of an entry it keeps unjudged under --keep-undatable: its prefix in the
// progress panel, and a line of the account ("Undatable, kept > line 12: ...") with the
// line's (or record's) number.
inline constexpr const char* kUndatableKeptPrefix = " Undatable, kept > ";
void ReportUndatableKept(ProgramContext& ctx, int64_t number, std::string_view text);

[[noreturn]] void UndatableLineStop(ProgramContext& ctx, const PurgeFiles& files,
                                    const UndatableLine& line);

}  // namespace lorvant
