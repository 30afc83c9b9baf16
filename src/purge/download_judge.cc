/*
 * Mends a date written in the wrong century, measures its age against today, then lets the purge
 * mode choose between that age and a name match.
 */
#include "purge/download_judge.h"

#include "calendar/date.h"

namespace lorvant {

std::string_view DownloadDate(std::string_view field, std::string& scratch) {
  const int64_t year = DateYear(field);
  if (year < 1900 || year > 1979) return field;
  // The first six characters are "MM-DD-", so "12-22-1926" gives "12-22-" and 2026. The result
  // then points into scratch and lasts only until scratch changes.
  scratch.assign(field.substr(0, 6));
  scratch += std::to_string(year + 100);
  return scratch;
}

bool JudgeDownloadLine(const PurgeCriterion& criterion, const std::vector<std::string>& fields,
                       std::string_view today, std::string& scratch) {
  const int64_t age = DateDiffDays(DownloadDate(fields[2], scratch), today);
  switch (criterion.purgeMode) {
    case kPurgeByDays:
      return age > criterion.daysToKeep;
    case kPurgeByName:
      return NameMatches(fields[1], criterion.name);
    case kPurgeByFile:
      return NameMatches(fields[4], criterion.name);
    default:
      return false;
  }
}

}  // namespace lorvant
