// The argument of a purge command (TEXTDAYS:30, CALLNAME:1:JOHN DOE, ...) turned into what
// the scan judges by. A rejected argument is the help screen's business, not this one's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "purge/engine.h"

namespace lorvant {

// What a purge judges an entry by: its age, its user's name or (Download.txt only) its file.
enum class PurgeMode { kByDays, kByName, kByFile };

struct PurgeCriterion {
  PurgeMode purgeMode = PurgeMode::kByDays;
  int32_t daysToKeep = 0;  // 1 to 363 (by days)
  std::string name;        // user or file name, upper case and trimmed (by name, by file)
};

// True when text, trimmed of blanks, TABs and NULs and with a to z folded to upper case,
// equals name (already upper case and trimmed) whole.
bool NameMatches(std::string_view text, std::string_view name);

// TEXTDAYS, TEXTNAME, TEXTFILE: the value is field 2 of the argument split at ":"; nullopt
// when the value is rejected (days outside 1 to 363 or followed by anything but blanks, an
// empty name).
std::optional<PurgeCriterion> DownloadCriterion(std::string_view argument, PurgeMode mode);

inline constexpr int kMaxNodeNumber = 32767;

struct CallerArguments {
  PurgeCriterion criterion;
  int16_t nodeNumber = 1;  // field 2, 0 read as 1: the node whose caller log is purged
};

// CALLDAYS, CALLNAME (mode kByDays or kByName; the caller log names no files): field 2 the
// node number, field 3 the value. A node number outside 0 to 32767 (after rounding; 0 is
// node 1), or followed by anything but blanks, is rejected like a bad day count.
std::optional<CallerArguments> CallerCriterion(std::string_view argument, PurgeMode mode);

// Why the argument of a command for engine and mode is rejected, in words that give the
// allowed range; empty when it is not.
std::string ArgumentFault(std::string_view argument, LogEngine engine, PurgeMode mode);

}  // namespace lorvant
