// A log line whose date the calendar cannot read (a two-digit or missing year): the purge
// stops before it has changed anything. The stop names the log, the line's number and its
// text on the screen, in the account and in LORVANT.ERR, removes the side files, leaves the
// log as it was and ends the program with kExitUndatableLine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/date.h"
#include "purge/output.h"
#include "system/context.h"

namespace lorvant {

// Where the scan met the date: the line's (or record's) number from 1, and its text.
struct UndatableLine {
  int64_t number = 0;
  std::string text;
};

// Runs judge() for line number of the scan; a date the calendar cannot read becomes an
// UndatableLine that carries a copy of the line (the scan's view of it does not outlive
// the scan).
template <class Judge>
bool JudgeDated(int64_t number, std::string_view text, Judge&& judge) {
  try {
    return judge();
  } catch (const YearBeforeCalendar&) {
    throw UndatableLine{number, std::string(text)};
  }
}

[[noreturn]] void UndatableLineStop(ProgramContext& ctx, const PurgeFiles& files,
                                    const UndatableLine& line);

}  // namespace lorvant
