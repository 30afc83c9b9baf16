// RESTORED in the home folder: what the restores did, in two phases, so that the record of a
// restore is never believed without the restored log. One line per archive entry and phase,
// CR LF, appended and flushed:
//
//   1221TXT.001 DOWNLOAD.OLD crc=1A2B3C4D size=1234 restoring=12-21-2026 10:00:00
//       bytes=5678 logcrc=0A1B2C3D log=C:\PCB\MAIN\DOWNLOAD.TXT      (one line)
//   1221TXT.001 DOWNLOAD.OLD crc=1A2B3C4D size=1234 restored=12-21-2026 10:00:00
//   1221TXT.001 DOWNLOAD.OLD crc=1A2B3C4D size=1234 undone=12-21-2026 10:05:00
//
// "restoring" is on disk before the rename that puts the merged log in place; bytes and logcrc
// are the length and CRC-32 of that merged log, the part the log begins with once the rename
// is on disk (the board only appends after it). "restored" follows once the log is replaced.
// The last line of an entry decides: "restored" is a restore done; "undone" one that never
// happened; a "restoring" left by a run that stopped is decided by the log itself: when the
// log the line names begins with the witnessed part, the restore is done, otherwise it never
// happened and may run again. SettleRestores writes that decision down; every run that
// changes the board calls it under the purge lock before anything else, so that no purge
// judges a restored log before its restore is recorded as done.
//
// A last line without its line end (torn by a power cut) is no line, and the next append
// begins on a line of its own. Texts read from the file lose their CR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commit/durable_record.h"
#include "purge/program_context.h"

namespace lorvant {

inline constexpr const char* kRestoredListName = "RESTORED";

enum class RestorePhase { kRestoring, kRestored, kUndone };

// What a restored log begins with: the merged log, known by its content (the protocol's
// witness, commit/durable_record.h), and the log as the board names it.
struct RestoreWitness {
  std::string logPath;
  ContentWitness merged;
  bool operator==(const RestoreWitness&) const = default;
};

struct RestoreLine {
  std::string archive;  // MMDDTXT.NNN
  std::string entry;    // DOWNLOAD.OLD
  uint32_t crc = 0;
  uint64_t size = 0;
  RestorePhase phase = RestorePhase::kRestored;
  std::string when;        // "MM-DD-YYYY HH:MM:SS"
  RestoreWitness witness;  // of a "restoring" line
  bool operator==(const RestoreLine&) const = default;
};

// The line's text with its CR LF, and the lines of a file's text (torn and foreign lines
// left out).
std::string RestoreLineText(const RestoreLine& line);
std::vector<RestoreLine> ParseRestoreLines(std::string_view text);

// One archive entry as the restore reads it.
struct RestoredEntryKey {
  std::string entry;
  uint32_t crc = 0;
  uint64_t size = 0;
};

// The last line of each of the archive's entries that RESTORED has, read now; nullopt when
// it has none. A file that cannot be read goes to the error handler.
std::optional<RestoreLine> LastRestoreLine(ProgramContext& ctx, const std::string& archive,
                                           const std::vector<RestoredEntryKey>& entries);

// Whether the log the witness names (found through the board's name for it, as a purge
// finds it) begins with the merged log now: nullopt when that cannot be told (the log is
// missing or cannot be read).
std::optional<bool> LogBeginsWithWitness(ProgramContext& ctx, const RestoreWitness& witness);

// Appends lines to RESTORED and flushes them (and the home folder when the file is new).
// Returns the file's length before; on a failure the lines are taken back as far as the disk
// allows and the ProgramError goes on.
int64_t AppendRestoreLines(ProgramContext& ctx, const std::vector<RestoreLine>& lines);
// Cuts RESTORED back to length, flushed; false when the disk refused (the lines then stay,
// and their "restoring" is decided by the log).
bool TakeBackRestoreLines(ProgramContext& ctx, int64_t length);

// Every "restoring" that is the last line of its entry is decided by its log and the
// decision appended ("restored" or "undone"). Under the purge lock; a failure leaves the
// lines for the next run and is said on the account.
void SettleRestores(ProgramContext& ctx);

}  // namespace lorvant
