// The judging as the purge has always done it, written plainly: each entry split whole into
// one array kept from entry to entry (so a short entry keeps the later fields of the one
// before it), its date measured with DateDiffDays against today's text, the names compared
// with NameMatches. The scan's judges split in place and keep day numbers; the whole-purge
// tests and the fuzz targets hold them to these models.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/date.h"
#include "purge/purge_arguments.h"
#include "scan/call_judge.h"
#include "scan/download_judge.h"
#include "support/plain_dates.h"
#include "system/field_split.h"

namespace lorvant::testing {

// A Download.txt line: the date is field 3, the user field 2, the file field 5.
struct DownloadModel {
  explicit DownloadModel(PurgeCriterion c) : criterion(std::move(c)) {}
  PurgeCriterion criterion;
  std::vector<std::string> fields = std::vector<std::string>(kDownloadFields);
  std::string scratch;

  bool operator()(std::string_view line, std::string_view today) {
    SplitFields(line, ",", fields);
    const int64_t age = DateDiffDays(DownloadDate(fields[2], scratch), today);
    switch (criterion.purgeMode) {
      case PurgeMode::kByDays:
        return age > criterion.daysToKeep;
      case PurgeMode::kByName:
        return NameMatches(fields[1], criterion.name);
      case PurgeMode::kByFile:
        return NameMatches(fields[4], criterion.name);
    }
    return false;
  }
};

// The first record of a call: the date is word 1; the name follows the time word "(HH:MM)"
// and, where there is one, the node word "(N)".
struct CallerModel {
  explicit CallerModel(PurgeCriterion c) : criterion(std::move(c)) {}
  PurgeCriterion criterion;
  std::vector<std::string> words = std::vector<std::string>(kCallerWords);
  std::string scratch;

  bool operator()(std::string_view text, std::string_view today) {
    SplitFields(text, " ", words);
    const int64_t age = DateDiffDays(CallDate(words[0], today, scratch), today);
    if (criterion.purgeMode == PurgeMode::kByDays) return age > criterion.daysToKeep;
    if (criterion.purgeMode != PurgeMode::kByName) return false;
    // A record of a board without nodes has no node word: the name comes one word earlier.
    const bool noNode =
        std::regex_match(words[1], kTimeWord) && !std::regex_match(words[2], kNodeWord);
    const std::size_t first = noNode ? 2 : 3;
    return NameMatches(words[first] + " " + words[first + 1], criterion.name);
  }

 private:
  // "(12:32)" and "(3)", read as patterns of the record rather than letter by letter.
  inline static const std::regex kTimeWord{R"(\([0-9]{2}:[0-9]{2}\))"};
  inline static const std::regex kNodeWord{R"(\([0-9]+\))"};
};

}  // namespace lorvant::testing
