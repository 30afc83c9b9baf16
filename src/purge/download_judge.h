// The verdict on one Download.txt line, from its fields: pure, apart from a date whose year
// is below 1583, which ends the program as the calendar does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "purge/purge_arguments.h"

namespace lorvant {

// Fields of a line split at ",": [1] the user, [2] the date, [4] the file.
inline constexpr std::size_t kDownloadFields = 5;

// The date of a download as the calendar reads it. Older boards write the year as "19" and
// two digits (2026 as 1926); no download happened before 1980, so a year from 1900 to 1979
// is the same year of the next century. scratch holds the mended text.
std::string_view DownloadDate(std::string_view field, std::string& scratch);

// True when the line goes: older than the days to keep, or of the user, or of the file. The
// age is worked out for every line, whatever the mode.
bool JudgeDownloadLine(const PurgeCriterion& criterion, const std::vector<std::string>& fields,
                       std::string_view today, std::string& scratch);

}  // namespace lorvant
