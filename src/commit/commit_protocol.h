// The commit protocol: the one place that decides what becomes of the purged entries of a
// purge at each step, and of whatever an earlier run left on disk. doc/DESIGN.md ("The commit
// protocol") has its states and the rule of recovery; in short:
//
//   scanned     the side files beside the log; the log untouched. Nothing to recover: the
//               side files are leftovers, deleted by the next purge of that log.
//   waiting     PENDING/NNNNNNNN.KIND/ holds SCANNED (the log's board name and the witness
//               of the scanned part), then the purged-lines file. The log may or may not have
//               been replaced: the log the board names now tells, by its content.
//   handed      ARCHIVE names the archive the waiting file was given to. The archive tells,
//               by its content: it holds the file whole, or it does not.
//   archived    the waiting file, its records and its run folder are gone.
//
// A run starts by reading only what is on disk and takes each waiting file forward (into an
// archive) or back (withdrawn, its entries being in their log still), never both: see
// JudgeWaiting. The steps of the run's own purge are decided here as well: a replacement that
// failed is taken back (TakeBackUnreplaced), and an archiver's work is judged by the archive
// it leaves, not by its exit status (ArchiveEndsWaiting).
#pragma once

#include <optional>
#include <string>

#include "commit/output.h"
#include "commit/pending_folder.h"
#include "commit/scanned_log.h"
#include "purge/program_context.h"

namespace lorvant {

enum class WaitingFate {
  kArchive,        // nothing shows its entries anywhere else: it is archived now
  kArchived,       // its recorded archive holds it whole: only the waiting copy goes
  kWithdraw,       // its log still begins with the scanned part: the copy goes, the entries
                   // are in the log and this run's purge takes them once
  kWaitForItsLog,  // its record names another log than this run's, which still begins with
                   // the scanned part: it waits for a purge of that log, which withdraws it
};

struct WaitingVerdict {
  WaitingFate fate = WaitingFate::kArchive;
  std::string archive;  // kArchived: the recorded archive that holds it (its DOS name)
  std::string log;      // kWithdraw, kWaitForItsLog: its log as the board names it
};

// What becomes of a file an earlier run left waiting, from what is on disk only: its records,
// the archive ARCHIVE names, and the log that SCANNED names, found through the board's name
// for it (as a purge finds it, under today's LORVANT_DRIVES) and known by its content.
// ownLogPath: the log of the purge now running, as the board names it ("" for none). A
// record withdraws only when it names that very log, its waiting file is that log's purged-
// lines file by name, its scanned part is longer than 0 bytes, and the log begins with that
// part; the log is read with the rights of the run folder's owner. A log that cannot be read
// for another cause than its absence or a refusal of access throws ProgramError: nothing is
// decided then.
WaitingVerdict JudgeWaiting(ProgramContext& ctx, const PendingFile& pending,
                            const std::string& ownLogPath);

// Whether the archive at archiveHost holds the waiting file whole, whatever the archiver's
// exit status said: reportText (our own lorzip's report, "" from any other archiver) vouches
// for it, or every byte of an entry of that name is inflated and compared (CRC and size
// included).
bool ArchiveEndsWaiting(const std::string& reportText, const std::string& archiveHost,
                        const PendingFile& pending);
// The archive's bytes and its entry in its folder flushed to disk, before the waiting copy
// that it holds goes: an archiver that does not flush its work (or failed before it could)
// loses nothing to a power cut after that. Throws ProgramError.
void MakeArchiveDurable(const FileHost& files, const std::string& archiveHost);

// The scan's record of this purge's log, for SCANNED.
ScannedLog ScannedLogOf(const PurgeFiles& files, const ContentWitness& scanned);

// A purge whose log was not replaced takes back the copy of its purged entries that waits in
// PENDING, when the log it holds open is still named by the log's name and begins with the
// scanned part (the board only appends): they are in the log still. Otherwise, and when the
// copy cannot be deleted, it stays, beside its record, for the next run to judge. Returns
// what is on disk, in words for the error log. Never throws.
std::string TakeBackUnreplaced(const PendingFile& pending, const PurgeFiles& files,
                               const ScannedLog& scanned);

// Two names of one log as the board gives them: DOS paths without regard to case, native
// ones exactly.
bool SameBoardName(const std::string& a, const std::string& b);
// The name of the purged-lines file of the log logPath for the kind of its run folder
// ("TXT." or "LOG."): DOWNLOAD.OLD for C:\PCB\DOWNLOAD.TXT, CALLER1.OLD for C:\PCB\CALLER1.
std::string PurgedFileName(const std::string& logPath, const std::string& kind);

}  // namespace lorvant
