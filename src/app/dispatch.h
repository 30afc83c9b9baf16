// The program's spine: the start-up checks in their fixed order, the command tail and the
// dispatch to one purge engine or to the help panel. ProgramStart returns the run's exit
// code; the endings from deep inside a step are thrown as ProgramEnd (system/program_end.h),
// which main catches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "purge/engine.h"
#include "purge/program_context.h"
#include "purge/purge_arguments.h"

namespace lorvant {

[[nodiscard]] int ProgramStart(ProgramContext& ctx);
[[nodiscard]] int MainDispatch(ProgramContext& ctx);

// A host option refused before the run starts (an unknown --option, a bad --wait): where the
// home directory holds an installation, its LORVANT.ERR gets the entry of a usage stop, as a
// command that is not recognised does; nothing else is read or made, and a dry run writes
// nothing at all. ctx needs its environment and clock only.
void LogRefusedOption(ProgramContext& ctx, const std::string& fault,
                      const std::vector<std::string>& arguments);

// The command tail on Linux: the words of the command (the arguments that are not host
// options) joined by single blanks, so that /TextName:john smith and "/TextName:john smith"
// are the same command.
std::string CommandTailFromWords(const std::vector<std::string>& words);

// Leading blanks skipped, cut at CR or NUL, a to z upper-cased, one leading "/" or "\" off.
std::string NormaliseCommandTail(std::string_view tail);

// One row of the command table: the keyword, the log it purges and how.
struct CommandRow {
  std::string_view keyword;
  LogEngine engine;
  PurgeMode mode;
};

// The row whose keyword equals the first eight characters of TrimBlanks(commandText),
// upper-cased; nullptr when none does.
const CommandRow* MatchCommand(std::string_view commandText);

// Why the host's options do not go with the command tail ("" when they do): --restore takes
// no command, --all-nodes only the caller-log commands, --prune-archives a purge.
std::string OptionConflict(const HostOptions& options, std::string_view commandTail);

}  // namespace lorvant
