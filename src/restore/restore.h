// lorpurge --restore ARCHIVE: the entries of an archive that a purge made (MMDDTXT.NNN or
// MMDDLOG.NNN) go back into the log they came from, each in its place by date and time
// (restore/restore_merge.h). The archive is read whole and every entry checked (its CRC and
// size) before the log is touched; the log is found from the entry's name through the same
// board access as the purges; the rewrite runs under the purge lock and through the purge's
// own replacement, so that the board may go on writing and nothing it appends is lost. An
// archive once restored is listed in RESTORED in the home folder, in two phases around the
// log's replacement (commit/restore_record.h), and refused the second time. The archive
// itself stays as it is.
#pragma once

#include <string>

#include "purge/program_context.h"

namespace lorvant {

// The whole restore; it ends the program: 10 when the log was rewritten, 0 after a dry run,
// 2 for an archive that is missing, not one of ours, damaged or restored already, or whose
// log is no log of the installation, 3 and 4 as for a purge (no node record, a board file
// missing). archive: a bare name in the home folder, or a host path (anything with a "/").
[[nodiscard]] int RestoreArchive(ProgramContext& ctx, const std::string& archive);

}  // namespace lorvant
