/*
 * Judges one log line at a time: it splits out the fields the mode reads, gets the date's age,
 * computed or remembered, then compares age or name.
 */
#include "scan/download_judge.h"

#include "calendar/date.h"

namespace lorvant {

std::string_view DownloadDate(std::string_view field, std::string& scratch) {
  const int64_t year = DateYear(field);
  if (year < 1900 || year > 1979) return field;
  // Keeps "12-22-" of 12-22-1926 and adds 1926 + 100, giving 12-22-2026; the returned view lasts
  // until scratch changes.
  scratch.assign(field.substr(0, 6));
  scratch += std::to_string(year + 100);
  return scratch;
}

namespace {

KeptFields FieldsRead(PurgeMode purgeMode) {
  switch (purgeMode) {
    case PurgeMode::kByDays:
      break;
    case PurgeMode::kByName:
      return KeptFields(',', kDownloadFields, {kUserField, kDateField});
    case PurgeMode::kByFile:
      return KeptFields(',', kDownloadFields, {kDateField, kFileField});
  }
  return KeptFields(',', kDownloadFields, {kDateField});
}

}  // namespace

// criterion_ is declared before fields_, so its mode is already set when FieldsRead takes it.
DownloadJudge::DownloadJudge(PurgeCriterion criterion)
    : criterion_(std::move(criterion)), fields_(FieldsRead(criterion_.purgeMode)) {}

bool DownloadJudge::operator()(std::string_view line, std::string_view today) {
  fields_.Split(line);
  const std::string_view date = fields_[kDateField];
  const int64_t age =
      ages_.Age(date, today, [&] { return distance_.Days(DownloadDate(date, scratch_), today); });
  switch (criterion_.purgeMode) {
    case PurgeMode::kByDays:
      // An age equal to the limit stays: with 30 days, 30 is kept and 31 goes.
      return age > criterion_.daysToKeep;
    case PurgeMode::kByName:
      return NameMatches(fields_[kUserField], criterion_.name);
    case PurgeMode::kByFile:
      return NameMatches(fields_[kFileField], criterion_.name);
  }
  return false;
}

}  // namespace lorvant
