// The node's record of Lorvant.cfg and PCBoard.dat, and the log paths taken from its lines.
#pragma once

#include <string>

#include "purge/program_context.h"

namespace lorvant {

// What both purges do before they read the board's files: SiteCode 3, the options loaded
// again, the purge scope's error handler armed, every file closed.
void EnterBoardAccess(ProgramContext& ctx);

// Reads the node's record of Lorvant.cfg into the buffer: record nodeNumber when the file
// holds that many records, record 1 otherwise (a board whose nodes share one board
// directory needs one record only). false: not configured, the file holds no whole record
// (notice shown, LORVANT.ERR entry written).
bool ReadNodeRecord(ProgramContext& ctx, int nodeNumber = 1);
// How many whole node records Lorvant.cfg holds (0 for a file shorter than one record, which
// ReadNodeRecord then reports).
int NodeRecordCount(ProgramContext& ctx);
// false: missing or empty (notice naming it and the host path shown, entry written).
bool ReadPcbDat(ProgramContext& ctx);
std::string BoardDir(const ProgramContext& ctx);  // TrimBlanks of the record's field
std::string PcbDatName(const ProgramContext& ctx);
std::string DownloadLogPath(ProgramContext& ctx);
// The caller log of the node whose PCBoard.dat was read: line 30, plus the number on line 91
// (the node's number on the network, its shortest decimal text when above 0) when line 90
// says the board runs on a network (each node then writes its own log, CALLER1, CALLER2,
// ...); line 30 alone on a board without one, whatever line 91 holds.
std::string CallerLogPath(ProgramContext& ctx);

// FileExists for a board file named in the board's own files. A name that cannot be placed on
// the host at all (a drive that LORVANT_DRIVES does not map, an ambiguous name) is not a
// missing file but a set-up fault: it goes to the error handler, whose report names the drive
// and the setting, instead of a notice that the file is missing. Nor is a file that is there
// but cannot be opened (a device I/O error, a loop of links): that goes to the error handler
// with its number too.
bool BoardFileExists(ProgramContext& ctx, const std::string& name);

// The PCBoard.dat lines that name the logs, and the one that says whether the board runs on
// a network (non-zero: every node writes a caller log of its own).
inline constexpr int kCallerLogLine = 30;
inline constexpr int kDownloadLogLine = 46;
inline constexpr int kNetworkLine = 90;
inline constexpr int kNodeNumberLine = 91;

// PCBoard.dat line 90 is non-zero. A line past the end is the out-of-range error.
bool RunsOnNetwork(ProgramContext& ctx);

// True when PCBoard.dat line n (30 or 46) names no log at all: as the board's manual has it,
// the board then keeps no such log. The notice says so on the status line and in
// LORVANT.ERR. A line past the end of PCBoard.dat is the out-of-range error, as for the path.
bool NoLogNamed(ProgramContext& ctx, int line);

// The entry in LORVANT.ERR for a board file that is missing: its name as the board gives it
// and the host path that was looked at. The notice on the screen is the caller's.
void LogMissingBoardFile(ProgramContext& ctx, const std::string& name);

}  // namespace lorvant
