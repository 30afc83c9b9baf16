// The verdict on one Download.txt line, from its fields: pure, apart from a date whose year
// is below 1583, which ends the program as the calendar does.
#pragma once

#include <string>
#include <string_view>

#include "calendar/date.h"
#include "purge/purge_arguments.h"
#include "scan/known_ages.h"
#include "system/field_split.h"

namespace lorvant {

// Fields of a line split at ",": [1] the user, [2] the date, [4] the file.
inline constexpr std::size_t kDownloadFields = 5;
inline constexpr std::size_t kUserField = 1, kDateField = 2, kFileField = 4;

// The date of a download as the calendar reads it. Older boards write the year as "19" and
// two digits (2026 as 1926); no download happened before 1980, so a year from 1900 to 1979
// is the same year of the next century. scratch holds the mended text.
std::string_view DownloadDate(std::string_view field, std::string& scratch);

// Judges the lines of one Download.txt in order: true when a line goes, older than the days
// to keep, or of the user, or of the file. The age is worked out for every line, whatever
// the mode. The fields are those of the line split at "," into one array of five kept from
// line to line and never cleared, so a short line keeps the later fields of the line before
// it; each line is split in place only as far as the fields the mode reads, and only those
// are kept.
class DownloadJudge {
 public:
  explicit DownloadJudge(PurgeCriterion criterion);
  // today: the system date as read for this line.
  bool operator()(std::string_view line, std::string_view today);
  // The date field the last line was judged by.
  std::string_view dateField() const { return fields_[kDateField]; }

 private:
  PurgeCriterion criterion_;
  KeptFields fields_;
  DateDistance distance_;
  std::string scratch_;
  KnownAges ages_;
};

}  // namespace lorvant
