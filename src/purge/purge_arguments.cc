/*
 * Turns the argument of a purge command into the criterion and, for a caller log, the node number,
 * or words the reason why it cannot. Both criterion functions split the argument at ":" and hand
 * the value field to one shared reader. The fault text runs the same field checks, so a refusal
 * and its explanation agree on the ranges. Nothing is kept between calls.
 */
#include "purge/purge_arguments.h"

#include <algorithm>
#include <vector>

#include "system/field_split.h"
#include "system/number_reading.h"
#include "system/trim.h"

namespace lorvant {
namespace {

std::optional<int32_t> DaysToKeep(std::string_view value) {
  const std::optional<double> typed = ReadTypedNumber(value);
  if (!typed) return std::nullopt;
  // Rounding comes before the range check, so 0.4 becomes 0 and is refused, while 30.5 becomes 30
  // and passes.
  const int32_t days = RoundToInt32(*typed);
  if (days <= 0 || days >= 364) return std::nullopt;
  return days;
}

std::optional<std::string> NameValue(std::string_view value) {
  // Only the ends are trimmed; blanks inside the name stay and count when NameMatches compares.
  std::string name = TrimBlanks(UpperCase(value));
  if (name.empty()) return std::nullopt;
  return name;
}

// 0 to 32767 as typed (halves to even), 0 read as 1.
std::optional<int16_t> NodeNumber(std::string_view value) {
  const std::optional<double> typed = ReadTypedNumber(value);
  if (!typed) return std::nullopt;
  const int64_t node = RoundToInt64(*typed);
  // Checked in 64 bits before the cast to 16, so 32768 is refused instead of wrapping to a
  // negative node.
  if (node < 0 || node > kMaxNodeNumber) return std::nullopt;
  return static_cast<int16_t>(node == 0 ? 1 : node);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of the argument for mode into criterion; false when it is rejected.
bool ReadValue(std::string_view value, PurgeMode mode, PurgeCriterion& criterion) {
  // Set before the value is checked, so on false the criterion is half filled and the callers drop
  // it.
  criterion.purgeMode = mode;
  if (mode == PurgeMode::kByDays) {
    auto days = DaysToKeep(value);
    if (!days) return false;
    criterion.daysToKeep = *days;
    return true;
  }
  auto name = NameValue(value);
  if (!name) return false;
  criterion.name = *name;
  return true;
}

}  // namespace

bool NameMatches(std::string_view text, std::string_view name) {
  // Done in place: it runs for every line of a purge by name.
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // Equal sizes also keep name[i] in bounds in the loop. Only text is folded, so a name with a
  // lower-case letter never matches.
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != name[i]) return false;
  }
  return true;
}

std::optional<PurgeCriterion> DownloadCriterion(std::string_view argument, PurgeMode mode) {
  std::vector<std::string> fields(2);
  SplitFields(argument, ":", fields);
  PurgeCriterion criterion;
  if (!ReadValue(fields[1], mode, criterion)) return std::nullopt;
  return criterion;
}

std::optional<CallerArguments> CallerCriterion(std::string_view argument, PurgeMode mode) {
  std::vector<std::string> fields(3);
  SplitFields(argument, ":", fields);
  CallerArguments args;
  if (!ReadValue(fields[2], mode, args.criterion)) return std::nullopt;
  const std::optional<int16_t> node = NodeNumber(fields[1]);
  if (!node) return std::nullopt;
  args.nodeNumber = *node;
  return args;
}

std::string ArgumentFault(std::string_view argument, LogEngine engine, PurgeMode mode) {
  const bool caller = engine == LogEngine::kCallerLog;
  const bool byDays = mode == PurgeMode::kByDays;
  std::vector<std::string> fields(caller ? 3 : 2);
  SplitFields(argument, ":", fields);
  // The last field in both layouts: index 2 for a caller log, 1 for a download list.
  const std::string& value = fields.back();
  // /CallDays:30 meant as the days: the command has a field for the node first.
  if (caller && std::count(argument.begin(), argument.end(), ':') < 2) {
    const std::string keyword = TrimBlanks(fields[0]);
    return "the node field is missing: " + keyword + ":NODE:" + (byDays ? "DAYS" : "USER") + " (" +
           keyword + ":1:" + (byDays ? "30" : "JOHN DOE") + " for node 1)";
  }
  // The node is tested ahead of the value, so CALLDAYS:99999:0 is reported for its node only.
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
