/*
 * Splits a command's argument at colons and turns the fields into a criterion, or into nullopt
 * when one is rejected. Numbers are read, rounded and only then held against their range; names
 * are folded and trimmed. ArgumentFault repeats the split and uses the same checks, so its message
 * agrees with the rejection. NameMatches applies the resulting name to text during the scan.
 */
#include "purge/purge_arguments.h"

#include <vector>

#include "calendar/numeric.h"
#include "system/field_split.h"
#include "system/trim.h"

namespace lorvant {
namespace {

// The range applies to the rounded value: 30.5 becomes 30 and passes, 0.4 becomes 0 and is
// refused.
std::optional<int32_t> DaysToKeep(std::string_view value) {
  const std::optional<double> typed = ReadTypedNumber(value);
  if (!typed) return std::nullopt;
  const int32_t days = RoundToInt32(*typed);
  if (days <= 0 || days >= 364) return std::nullopt;
  return days;
}

// Blanks inside the name stay, so they count when it is compared. The upper case and trimming are
// what NameMatches requires of its second argument.
std::optional<std::string> NameValue(std::string_view value) {
  std::string name = TrimBlanks(UpperCase(value));
  if (name.empty()) return std::nullopt;
  return name;
}

// 0 to 32767 as typed (halves to even), 0 read as 1.
std::optional<int16_t> NodeNumber(std::string_view value) {
  const std::optional<double> typed = ReadTypedNumber(value);
  if (!typed) return std::nullopt;
  // Rounding to 64 bits lets a value such as 70000000000 reach the range check as itself. After
  // that check the cast to int16_t cannot overflow.
  const int64_t node = RoundToInt64(*typed);
  if (node < 0 || node > kMaxNodeNumber) return std::nullopt;
  return static_cast<int16_t>(node == 0 ? 1 : node);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

// Folds a to z only and leaves other bytes as they are, whatever the locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool NameMatches(std::string_view text, std::string_view name) {
  // Done in place: it runs for every line of a purge by name.
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // Equal lengths make name[i] valid in the loop and refuse SYSOP2 against SYSOP at once.
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != name[i]) return false;
  }
  return true;
}

std::optional<PurgeCriterion> DownloadCriterion(std::string_view argument, bool byDays, bool byName,
                                                bool byFile) {
  // Without a colon the second field stays empty and is rejected. In TEXTDAYS:30:7 the value is
  // 30.
  std::vector<std::string> fields(2);
  SplitFields(argument, ":", fields);
  PurgeCriterion criterion;
  if (byDays) {
    auto days = DaysToKeep(fields[1]);
    if (!days) return std::nullopt;
    criterion.daysToKeep = *days;
    criterion.purgeMode = kPurgeByDays;
  }
  // With both flags set, both passes read the same field and the file mode stays. With no flag at
  // all the criterion goes back with mode 0.
  for (auto [flag, mode] : {std::pair{byName, kPurgeByName}, std::pair{byFile, kPurgeByFile}}) {
    if (!flag) continue;
    auto name = NameValue(fields[1]);
    if (!name) return std::nullopt;
    criterion.name = *name;
    criterion.purgeMode = mode;
  }
  return criterion;
}

std::optional<CallerArguments> CallerCriterion(std::string_view argument, bool byDays,
                                               bool byName) {
  // CALLNAME:JOHN DOE puts the name in the node field and leaves the value empty, so it is
  // refused.
  std::vector<std::string> fields(3);
  SplitFields(argument, ":", fields);
  CallerArguments args;
  if (byDays) {
    auto days = DaysToKeep(fields[2]);
    if (!days) return std::nullopt;
    args.criterion.daysToKeep = *days;
    args.criterion.purgeMode = kPurgeByDays;
  }
  if (byName) {
    auto name = NameValue(fields[2]);
    if (!name) return std::nullopt;
    args.criterion.name = *name;
    args.criterion.purgeMode = kPurgeByName;
  }
  const std::optional<int16_t> node = NodeNumber(fields[1]);
  if (!node) return std::nullopt;
  args.nodeNumber = *node;
  return args;
}

// Reports one fault, the node number first: CALLDAYS:-1:0 is told about -1 only. The value is the
// last field for both kinds of command.
std::string ArgumentFault(std::string_view argument, bool caller, bool byDays) {
  std::vector<std::string> fields(caller ? 3 : 2);
  SplitFields(argument, ":", fields);
  const std::string& value = fields.back();
  if (caller && !NodeNumber(fields[1])) {
    return "the node number must be a whole number from 1 to 32767 (0 is node 1), not \"" +
           TrimBlanks(fields[1]) + "\"";
  }
  if (byDays && !DaysToKeep(value)) {
    return "the number of days to keep must be from 1 to 363, not \"" + TrimBlanks(value) + "\"";
  }
  if (!byDays && !NameValue(value)) return "the name to purge is empty";
  return {};
}

}  // namespace lorvant
