// The judging of caller-log records: the criterion read from an arbitrary command argument
// (as CallerCriterion reads it), then arbitrary bytes cut into 64-byte records, followed
// through their call blocks and judged at each block's first record by the scan's judge. A
// year below 1583 stops the judging; that is caught and the scan goes on. No crash and no
// undefined behaviour; a block is judged once and every record of it goes the same way; a
// record outside a block is a stray, and only such a record is; every verdict (or stop) is
// the one of the plain model: each text split whole into one array of ten words kept from
// record to record.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "calendar/date.h"
#include "fuzz_check.h"
#include "scan/call_judge.h"
#include "support/judge_models.h"

using lorvant::fuzz::Check;
using Fate = lorvant::CallBlockTracker::Fate;

namespace {

// The verdict, or -1 when the calendar could not read the date.
template <class Judge>
int Verdict(Judge& judge, std::string_view text) {
  try {
    return judge(text, "12-21-2026") ? 1 : 0;
  } catch (const lorvant::YearBeforeCalendar&) {
    return -1;  // the purge stops there, naming the record
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const auto mode =
      input.PickValueInArray({lorvant::PurgeMode::kByDays, lorvant::PurgeMode::kByName});
  const std::string argument = input.ConsumeRandomLengthString(40);
  const auto args = lorvant::CallerCriterion(argument, mode);
  if (args) Check(args->nodeNumber != 0, "node 0 reads as node 1");
  const lorvant::PurgeCriterion judgeBy = args ? args->criterion : lorvant::PurgeCriterion{};
  const std::string log = input.ConsumeRemainingBytesAsString();

  lorvant::CallBlockTracker blocks;
  lorvant::testing::CallerModel model(judgeBy);
  lorvant::CallJudge judge(judgeBy);
  Fate blockFate = Fate::kDrop;
  for (std::size_t at = 0; at < log.size(); at += lorvant::kCallerRecordSize) {
    const std::string_view record = std::string_view(log).substr(at, lorvant::kCallerRecordSize);
    const std::string_view text = lorvant::RecordText(record);
    Check(text.size() <= lorvant::kCallerTextSize, "a record's text is at most 62 bytes");
    const lorvant::RecordKind kind = lorvant::ClassifyRecord(text);
    int judged = 0;
    const Fate fate = blocks.Next(kind, [&] {
      ++judged;
      const int verdict = Verdict(judge, text);
      Check(verdict == Verdict(model, text), "the scan judges as the model does");
      return verdict == 1;
    });
    Check(judged <= 1, "a block is judged once");
    if (judged == 1) {
      Check(kind == lorvant::RecordKind::kDated, "a block starts with a dated record");
      blockFate = fate;
    } else if (fate == Fate::kStray) {
      Check(blockFate == Fate::kDrop && kind == lorvant::RecordKind::kOther,
            "a stray is a record outside any block");
    } else if (fate != Fate::kDrop) {
      Check(fate == blockFate, "every record of a block goes the same way");
    }
    if (kind == lorvant::RecordKind::kSeparator && fate != Fate::kDrop) blockFate = Fate::kDrop;
  }
  return 0;
}
