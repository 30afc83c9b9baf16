// The judging of caller-log records: the criterion read from an arbitrary command argument
// (as CallerCriterion reads it), then arbitrary bytes cut into 64-byte records, followed
// through their call blocks and judged at each block's first record with one word array
// for all, as the scan does. A year below 1583 stops the judging; that is caught and the scan
// goes on. No crash and no undefined behaviour; a block is judged once and every record of
// it goes the same way; a record outside a block is a stray, and only such a record is.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "calendar/date.h"
#include "fuzz_check.h"
#include "purge/call_judge.h"

using lorvant::fuzz::Check;
using Fate = lorvant::CallBlockTracker::Fate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool byDays = input.ConsumeBool(), byName = input.ConsumeBool();
  const std::string argument = input.ConsumeRandomLengthString(40);
  const auto args = lorvant::CallerCriterion(argument, byDays, byName);
  if (args) Check(args->nodeNumber != 0, "node 0 reads as node 1");
  const lorvant::PurgeCriterion judgeBy = args ? args->criterion : lorvant::PurgeCriterion{};
  const std::string log = input.ConsumeRemainingBytesAsString();

  lorvant::CallBlockTracker blocks;
  std::vector<std::string> words(lorvant::kCallerWords);
  std::string scratch;
  Fate blockFate = Fate::kDrop;
  for (std::size_t at = 0; at < log.size(); at += lorvant::kCallerRecordSize) {
    const std::string_view record = std::string_view(log).substr(at, lorvant::kCallerRecordSize);
    const std::string_view text = lorvant::RecordText(record);
    Check(text.size() <= lorvant::kCallerTextSize, "a record's text is at most 62 bytes");
    const lorvant::RecordKind kind = lorvant::ClassifyRecord(text);
    int judged = 0;
    const Fate fate = blocks.Next(kind, [&] {
      ++judged;
      try {
        return lorvant::JudgeCallRecord(judgeBy, text, words, "12-21-2026", scratch);
      } catch (const lorvant::YearBeforeCalendar&) {
        return false;  // the calendar's early year: the purge stops there, naming the record
      }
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
