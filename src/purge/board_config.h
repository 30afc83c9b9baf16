// Record 1 of Lorvant.cfg and PCBoard.dat, and the log paths taken from its lines.
#pragma once

#include <string>

#include "system/context.h"

namespace lorvant {

bool ReadNodeRecord(ProgramContext& ctx);  // false: not configured (notice shown)
bool ReadPcbDat(ProgramContext& ctx);      // false: missing or empty (notice shown)
std::string BoardDir(const ProgramContext& ctx);  // TrimBlanks of the record's field
std::string PcbDatName(const ProgramContext& ctx);
std::string DownloadLogPath(ProgramContext& ctx);
std::string CallerLogPath(ProgramContext& ctx);

}  // namespace lorvant
