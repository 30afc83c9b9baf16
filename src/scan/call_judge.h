// The caller log as the purge reads it: 64-byte records grouped into call blocks. A block
// starts with a dated record (its third and sixth characters "-") and ends with a record of
// 62 "*"; it is purged or kept whole, by the age or the caller's name of its first record.
// Records outside a block leave the log with the purged blocks (a separator outside a block
// carries nothing and is dropped). Everything here is pure, apart from a date whose year is
// below 1583, which ends the program as the calendar does.
#pragma once

#include <string>
#include <string_view>

#include "calendar/date.h"
#include "purge/purge_arguments.h"
#include "scan/known_ages.h"
#include "system/field_split.h"

namespace lorvant {

inline constexpr std::size_t kCallerRecordSize = 64;
inline constexpr std::size_t kCallerTextSize = 62;
// Words of a dated record split at blanks.
inline constexpr std::size_t kCallerWords = 10;

enum class RecordKind { kSeparator, kDated, kOther };

// The text of a record: its first 62 bytes; of a short last record, its bytes without the
// line end.
std::string_view RecordText(std::string_view record);
RecordKind ClassifyRecord(std::string_view text);

// The separator record with which both side files start (62 "*", CR LF).
std::string_view SeparatorRecord();

// What completes a record that has lost its end (a short last record without CR LF, cut by a
// crash or a full disk) to the record length: blanks up to 62 bytes, then CR LF, so that what
// the board appends after it starts on a record of its own. Empty for a whole record (64
// bytes, or ending in CR LF).
std::string RecordCompletion(std::string_view record);

// The call date of a dated record's first word as the calendar reads it: MM-DD-YY gets the
// century that puts the call nearest to today (NearestCenturyYear: 09-06-93 is 09-06-1993 in
// 2026); a word that already carries a four-digit year (MM-DD-YYYY) is taken as it is.
std::string_view CallDate(std::string_view word, std::string_view today, std::string& scratch);

// The caller's name: words 4 and 5 ("09-06-93 (12:32) (3) RAY COOK ..."), or words 3 and 4
// when the board wrote no node word ("09-06-93 (12:32) RAY COOK ...": word 2 a time
// "(HH:MM)", word 3 not a number in parentheses). Joined by one blank into out. words holds
// words 1 to 5 (elements 0 to 4).
void CallerName(const KeptFields& words, std::string& out);

// Judges the dated records that start the blocks of one caller log, in order: true when the
// block goes. The words are those of the record's text split at blanks into one array of
// ten kept from record to record and never cleared (a record of few words keeps the later
// words of the one before it); each record is split in place only as far as the words the
// mode reads, and only those are kept.
class CallJudge {
 public:
  explicit CallJudge(PurgeCriterion criterion);
  // today: the system date as read for this record.
  bool operator()(std::string_view text, std::string_view today);

 private:
  PurgeCriterion criterion_;
  KeptFields words_;
  DateDistance distance_;
  KnownAges ages_;
  std::string scratch_;
  std::string name_;
};

// Follows the blocks record by record and says where each record goes.
class CallBlockTracker {
 public:
  // kStray: a record outside any block (left by a crash or another program); it leaves the
  // log, and goes to the archive with the purged blocks so that it is not lost.
  enum class Fate { kDrop, kKeep, kPurge, kStray };

  // judge() is asked for the first record of each block only.
  template <class Judge>
  Fate Next(RecordKind kind, Judge&& judge) {
    if (!inBlock_) {
      if (kind == RecordKind::kSeparator) return Fate::kDrop;
      if (kind != RecordKind::kDated) return Fate::kStray;
      inBlock_ = true;
      purge_ = judge();
    }
    if (kind == RecordKind::kSeparator) inBlock_ = false;
    return purge_ ? Fate::kPurge : Fate::kKeep;
  }

  // True between a block's dated record and its separator: at the end of the log, a block
  // the log leaves open (a call that may still be in progress).
  bool inBlock() const { return inBlock_; }

 private:
  bool inBlock_ = false;
  bool purge_ = false;
};

}  // namespace lorvant
