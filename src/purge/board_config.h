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

}  // namespace lorvant
