// The argument of a purge command (TEXTDAYS:30, CALLNAME:1:JOHN DOE, ...) turned into what
// the scan judges by. A rejected argument is the help screen's business, not this one's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lorvant {

inline constexpr int kPurgeByDays = 1;
inline constexpr int kPurgeByName = 2;
inline constexpr int kPurgeByFile = 3;

struct PurgeCriterion {
  int purgeMode = 0;       // kPurgeByDays, kPurgeByName or kPurgeByFile
  int32_t daysToKeep = 0;  // 1 to 363 (by days)
  std::string name;        // user or file name, upper case and trimmed (by name, by file)
};

// True when text, trimmed of blanks, TABs and NULs and with a to z folded to upper case,
// equals name (already upper case and trimmed) whole.
bool NameMatches(std::string_view text, std::string_view name);

// TEXTDAYS, TEXTNAME, TEXTFILE: the value is field 2 of the argument split at ":". The
// flags are tested in this order and the last one tested sets the mode; nullopt when the
// value is rejected (days outside 1 to 363 or followed by anything but blanks, an empty
// name).
std::optional<PurgeCriterion> DownloadCriterion(std::string_view argument, bool byDays, bool byName,
                                                bool byFile);

inline constexpr int kMaxNodeNumber = 32767;

struct CallerArguments {
  PurgeCriterion criterion;
  int16_t nodeNumber = 1;  // field 2, 0 read as 1: the node whose caller log is purged
};

// CALLDAYS, CALLNAME: field 2 the node number, field 3 the value. A node number outside 0 to
// 32767 (after rounding; 0 is node 1), or followed by anything but blanks, is rejected like
// a bad day count.
std::optional<CallerArguments> CallerCriterion(std::string_view argument, bool byDays, bool byName);

// Why the argument of a command (a CALL command when caller) is rejected, in words that give
// the allowed range; empty when it is not.
std::string ArgumentFault(std::string_view argument, bool caller, bool byDays);

}  // namespace lorvant
