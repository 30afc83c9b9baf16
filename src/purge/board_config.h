// Record 1 of Lorvant.cfg and PCBoard.dat, and the log paths taken from its lines.
#pragma once

#include <string>

#include "system/context.h"

namespace lorvant {

// What both purges do before they read the board's files: SiteCode 3, the options loaded
// again, the purge scope's error handler armed, every file closed.
void EnterBoardAccess(ProgramContext& ctx);

bool ReadNodeRecord(ProgramContext& ctx);         // false: not configured (notice shown)
bool ReadPcbDat(ProgramContext& ctx);             // false: missing or empty (notice shown)
std::string BoardDir(const ProgramContext& ctx);  // TrimBlanks of the record's field
std::string PcbDatName(const ProgramContext& ctx);
std::string DownloadLogPath(ProgramContext& ctx);
std::string CallerLogPath(ProgramContext& ctx);

// FileExists for a board file named in the board's own files. A name that cannot be placed on
// the host at all (a drive that LORVANT_DRIVES does not map, an ambiguous name) is not a
// missing file but a set-up fault: it goes to the error handler, whose report names the drive
// and the setting, instead of a notice that the file is missing.
bool BoardFileExists(ProgramContext& ctx, const std::string& name);

}  // namespace lorvant
