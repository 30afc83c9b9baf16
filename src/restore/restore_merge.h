// Putting a purge's archived entries back among the entries its log kept: Download.txt lines
// by their date and time fields, caller-log call blocks by the date and time of their first
// record. The merge is stable: the log's entries keep their order, the archive's keep theirs,
// and of a log entry and an archived one with the same date and time the log's comes first.
// A log in time order in the form the purge writes it (CR LF lines without a Ctrl-Z; a caller
// log that starts with its separator record) is given back as it was before the purge, plus
// what was appended since. Everything here works on bytes in memory and is pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lorvant {

enum class RestoreKind { kDownloadList, kCallerLog };

// One entry to merge: a Download.txt line with its line end, a call block with its
// separator, or records outside any call. key orders it by date and time. A line whose date
// or time cannot be read takes the key of the line before it in its own file; records outside
// any call (and a call without a readable date) the key of the call after them.
struct RestoreUnit {
  std::string_view bytes;
  int64_t key = 0;
};

// A file cut into the entries that the merge moves, and what it leaves where it is.
struct RestoreSplit {
  std::string_view head;  // the log's records before its first call (its separator)
  std::vector<RestoreUnit> units;
  // How many bytes of the file the head and the units cover. What follows (a line still
  // without its end, a call the log leaves open) stays at the end of the log as it is.
  std::size_t consumed = 0;
  uint64_t entries = 0;  // lines, or calls (records outside any call not counted)
};

// The log as it is now. today ("MM-DD-YYYY") completes two-digit years of the caller log.
RestoreSplit SplitLogForRestore(std::string_view log, RestoreKind kind, std::string_view today);
// An archive entry: every entry counts; the separator record that starts the purge's
// purged-lines file of a caller log is left out (the log has its own).
RestoreSplit SplitArchiveForRestore(std::string_view entry, RestoreKind kind,
                                    std::string_view today);

// What completes the last record of a caller log's archived entry when it is cut short
// without its end (as the purge completes the last record of a call it carries), so that
// what follows it starts on a record of its own; empty when the entry ends on a whole record.
std::string LastRecordCompletion(std::string_view entry);

// The log's head, then the units of both in the stable merge by key.
std::string MergeForRestore(const RestoreSplit& log, const std::vector<RestoreUnit>& archived);

// The stable merge of two unit lists by key (a's first on equal keys).
std::vector<RestoreUnit> MergeUnits(const std::vector<RestoreUnit>& a,
                                    const std::vector<RestoreUnit>& b);

// The sort key of a date "MM-DD-YYYY" and a time "HH:MM" (seconds may follow); -1 when
// either cannot be read.
int64_t DateTimeKey(std::string_view date, std::string_view time);

}  // namespace lorvant
