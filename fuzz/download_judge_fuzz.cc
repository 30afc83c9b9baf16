// The judging of Download.txt lines: the criterion read from an arbitrary command argument
// (as DownloadCriterion reads it), then arbitrary lines split and judged one after the other
// by the scan's judge. A year below 1583 stops the judging; that is caught and the next
// line judged. No crash, no undefined behaviour, the 19xx years are mended to the next
// century only from 1900 to 1979, and every verdict (or stop) is the one of the plain model:
// each line split whole into one array of five fields kept from line to line, DateDiffDays
// against today's text.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "calendar/date.h"
#include "fuzz_check.h"
#include "purge/purge_arguments.h"
#include "scan/download_judge.h"
#include "support/judge_models.h"

using lorvant::fuzz::Check;

namespace {

void CheckDownloadDate(const std::string& field) {
  std::string scratch;
  const std::string_view mended = lorvant::DownloadDate(field, scratch);
  const int64_t year = lorvant::DateYear(field);
  if (year >= 1900 && year <= 1979) {
    Check(lorvant::DateYear(mended) == year + 100, "a 19xx year before 1980 moves a century");
    Check(mended.substr(0, 6) == std::string_view(field).substr(0, 6), "month and day stay");
  } else {
    Check(mended == field, "other years stay as written");
  }
}

// The verdict, or -1 when the calendar could not read the date.
template <class Judge>
int Verdict(Judge& judge, const std::string& line) {
  try {
    return judge(line, "12-21-2026") ? 1 : 0;
  } catch (const lorvant::YearBeforeCalendar&) {
    return -1;  // the purge stops there, naming the line
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const auto mode = input.PickValueInArray(
      {lorvant::PurgeMode::kByDays, lorvant::PurgeMode::kByName, lorvant::PurgeMode::kByFile});
  const std::string argument = input.ConsumeRandomLengthString(40);
  const auto criterion = lorvant::DownloadCriterion(argument, mode);
  if (criterion) {
    Check(criterion->purgeMode == mode, "the mode asked for");
    if (criterion->purgeMode == lorvant::PurgeMode::kByDays) {
      Check(criterion->daysToKeep >= 1 && criterion->daysToKeep <= 363, "days from 1 to 363");
    }
  }
  const lorvant::PurgeCriterion judgeBy = criterion.value_or(lorvant::PurgeCriterion{});

  lorvant::testing::DownloadModel model(judgeBy);
  lorvant::DownloadJudge judge(judgeBy);
  while (input.remaining_bytes() > 0) {
    const std::string line = input.ConsumeRandomLengthString(120);
    const int verdict = Verdict(model, line);
    Check(verdict == Verdict(judge, line), "the scan judges as the model does");
    if (verdict >= 0) CheckDownloadDate(model.fields[2]);
  }
  return 0;
}
