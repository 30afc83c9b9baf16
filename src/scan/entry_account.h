// What a dry run and a listing tell of the entries a scan judged, told entry by entry as the
// scan goes: with --list every purged entry goes into the account (a Download.txt line as it
// stands, or a call's first record and its count of records), and in a dry run every entry
// is counted by its month for the month table (ctx.run.months). It sees the entries as the
// scan judged them and changes nothing of the judgement; when neither is asked for it does
// nothing at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "purge/program_context.h"
#include "scan/call_judge.h"

namespace lorvant {

class EntryAccount {
 public:
  explicit EntryAccount(ProgramContext& ctx);

  // A Download.txt line as judged; dateField is the date field the judge read.
  void Line(bool purged, std::string_view line, std::string_view dateField) {
    if (active_) NoteLine(purged, line, dateField);
  }
  // A caller-log record (its 62 characters of text, of the kind the scan found) as it went
  // to its side, in file order: the records of a call block from the judged first one to its
  // separator, or a record outside any block (purged, without a date).
  void Record(bool purged, std::string_view text, RecordKind kind) {
    if (active_) NoteRecord(purged, text, kind);
  }
  // The end of the caller log: a call the log leaves open stays in the log, kept whatever
  // its first record was judged.
  void Finish() {
    if (active_ && inBlock_) EndBlock(false);
  }

 private:
  void NoteLine(bool purged, std::string_view line, std::string_view dateField);
  void NoteRecord(bool purged, std::string_view text, RecordKind kind);
  void EndBlock(bool purged);
  void Count(bool purged, int64_t month);
  void List(std::string_view text, std::string_view note);

  ProgramContext& ctx_;
  bool list_;
  bool months_;
  bool active_;
  std::string scratch_;
  std::vector<std::string> words_;
  // The call block the records belong to.
  bool inBlock_ = false;
  bool blockPurged_ = false;
  std::string blockFirst_;
  int64_t blockMonth_ = 0;
  uint64_t blockRecords_ = 0;
};

}  // namespace lorvant
