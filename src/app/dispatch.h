// The program's spine: the start-up checks in their fixed order, the command tail and the
// dispatch to one purge engine or to the help panel. Every path ends the program.
#pragma once

#include <string>
#include <string_view>

#include "app/command_line.h"
#include "system/context.h"

namespace lorvant {

[[noreturn]] void ProgramStart(ProgramContext& ctx);
[[noreturn]] void MainDispatch(ProgramContext& ctx);

// The command tail on Linux: the arguments after the program's name joined by single blanks,
// so that /TextName:john smith and "/TextName:john smith" are the same command.
std::string CommandTailFromArguments(int argc, const char* const* argv);

// Leading blanks skipped, cut at CR or NUL, a to z upper-cased, one leading "/" or "\" off.
std::string NormaliseCommandTail(std::string_view tail);

enum class PurgeEngine { kDownloadList, kCallerLog };

// One row of the command table: the keyword and what the engine is told.
struct CommandRow {
  std::string_view keyword;
  PurgeEngine engine;
  int purgeMode;  // 1 by days, 2 by user name, 3 by file name
  bool byDays, byName, byFile;
};

// The row whose keyword equals the first eight characters of TrimBlanks(commandText),
// upper-cased; nullptr when none does.
const CommandRow* MatchCommand(std::string_view commandText);

// Why the host's options do not go with the command tail ("" when they do): --restore takes
// no command, --all-nodes only the caller-log commands, --prune-archives a purge.
std::string OptionConflict(const LeadingOptions& options, std::string_view commandTail);

}  // namespace lorvant
