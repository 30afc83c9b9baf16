// Archiving a waiting file: a new archive name of its kind, the shell banner, the archiver
// run by argument vector, and the check that the archive, opened again, holds the file byte
// for byte. Only then is the waiting file deleted; otherwise it stays in the pending folder,
// the failure is logged and shown, and the program ends with kExitNotArchived.
#pragma once

#include <string>

#include "commit/pending_folder.h"
#include "purge/program_context.h"

namespace lorvant {

// The banner shows the archiver's command line as it runs. Returns the name of the archive
// that holds the file now.
std::string ArchivePendingFile(ProgramContext& ctx, const PendingFile& pending);

// Settles every file an earlier run left waiting, oldest first, as the commit protocol judges
// it (commit/commit_protocol.h): archived, each into its own archive; only deleted when its
// recorded archive holds it whole; withdrawn when its log (ownLogPath, the log of the purge
// now running, as the board names it) still begins with the part its purge scanned; left
// waiting when it is of another log that still holds its entries.
void ArchiveAllPending(ProgramContext& ctx, const std::string& ownLogPath);

// Deletes the temporary files that a killed lorzip left beside the archives in the home
// directory (1221TXT.001.XXXXXX). Called under the purge lock, which covers every archiver
// run of ours, so none of them is still at work.
void RemoveArchiverLeftovers(ProgramContext& ctx);

}  // namespace lorvant
