#include "scan/entry_account.h"

#include <climits>

#include "calendar/date.h"
#include "scan/call_judge.h"
#include "scan/download_judge.h"
#include "screen/screen.h"
#include "system/field_split.h"
#include "system/trim.h"

namespace lorvant {

namespace {

constexpr std::string_view kListPrefix = "Purge > ";

// The month of a date as the judge read it, year * 12 + month - 1.
// kNoMonth for a date the calendar cannot read, of an entry kept unjudged (--keep-undatable).
constexpr int64_t kNoMonth = INT64_MIN;
constexpr int64_t kFirstCalendarYear = 1583;
int64_t MonthOf(std::string_view date) {
  const int64_t year = DateYear(date);
  if (year < kFirstCalendarYear) return kNoMonth;
  return year * 12 + (DateMonth(date) - 1);
}

}  // namespace

EntryAccount::EntryAccount(ProgramContext& ctx)
    : ctx_(ctx),
      list_(ctx.mode.list),
      months_(ctx.mode.dryRun),
      active_(list_ || months_),
      words_(1) {}

void EntryAccount::Count(bool purged, int64_t month) {
  if (month == kNoMonth) return;
  MonthCount& count = ctx_.run.months[month];
  ++(purged ? count.purged : count.kept);
}

void EntryAccount::List(std::string_view text, std::string_view note) {
  ctx_.screen->Report(std::string(kListPrefix) + TrimBlanks(text) + std::string(note));
}

void EntryAccount::NoteLine(bool purged, std::string_view line, std::string_view dateField) {
  if (months_) Count(purged, MonthOf(DownloadDate(dateField, scratch_)));
  // The line as it stands: only the account's own trimming of its ends.
  if (list_ && purged) List(line, "");
}

void EntryAccount::NoteRecord(bool purged, std::string_view text, RecordKind kind) {
  if (!inBlock_) {
    if (kind != RecordKind::kDated) {
      if (list_ && purged) List(text, "  (a record outside any call)");
      return;
    }
    inBlock_ = true;
    blockPurged_ = purged;
    blockFirst_.assign(text);
    blockRecords_ = 0;
    if (months_) {
      SplitFields(text, " ", words_);
      blockMonth_ = MonthOf(CallDate(words_[0], ctx_.clock->DateText(), scratch_));
    }
  }
  ++blockRecords_;
  if (kind == RecordKind::kSeparator) EndBlock(blockPurged_);
}

void EntryAccount::EndBlock(bool purged) {
  inBlock_ = false;
  if (months_) Count(purged, blockMonth_);
  if (list_ && purged) List(blockFirst_, "  (" + std::to_string(blockRecords_) + " records)");
}

}  // namespace lorvant
