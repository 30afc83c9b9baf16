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

// Archives every file an earlier run left waiting, oldest first, each into its own archive.
// A file whose recorded archive already holds it (its run died after the archiver had
// written the archive) is only deleted.
void ArchiveAllPending(ProgramContext& ctx);

// Deletes the temporary files that a killed lorzip left beside the archives in the home
// directory (1221TXT.001.XXXXXX). Called under the purge lock, which covers every archiver
// run of ours, so none of them is still at work.
void RemoveArchiverLeftovers(ProgramContext& ctx);

}  // namespace lorvant
