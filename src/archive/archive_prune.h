// --prune-archives DAYS: after a purge has archived its entries, the archives of this program
// in the home folder that are older than DAYS days are deleted. Only what a purge makes is
// touched: names MMDDTXT.NNN and MMDDLOG.NNN, regular files (never a link, whatever it points
// to) owned by the owner of the home folder, last changed more than DAYS x 24 hours before
// the run started. The pending folder and what waits in it are never touched. A dry run lists
// what would go and deletes nothing.
#pragma once

#include "purge/program_context.h"

namespace lorvant {

// Deletes (or in a dry run lists) the old archives, each named in the account; does nothing
// when the run was not asked to (ctx.mode.pruneArchiveDays 0). A file that cannot be deleted
// is named with the host's cause and stays; the run goes on.
void PruneOldArchives(ProgramContext& ctx);

// The run's start (ctx.run.startDate and startTime, local time) in seconds since the epoch;
// -1 when the clock gave no date.
int64_t RunStartSeconds(const ProgramContext& ctx);

}  // namespace lorvant
