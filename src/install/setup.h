// lorvant-setup's run: checks each board directory as the purge will find it, writes the
// installation directory of lorpurge (Lorvant.dat, Lorvant.opt with tones on, Lorvant.cfg with
// one node record per node) and says what to set. It is the only writer of these files; a
// file that holds what it would be written with is not written again, and one that holds
// anything else is left alone unless --force is given.
#pragma once

#include <ostream>

#include "install/setup_command_line.h"
#include "install/surveyed_board.h"
#include "system/environment.h"
#include "system/host.h"

namespace lorvant {

// lorvant-setup's exit codes.
inline constexpr int kSetupWritten = 0;
inline constexpr int kSetupNotWritten = 1;  // an installation is there already, or writing failed
inline constexpr int kSetupUsage = 2;
// The installation is in place, but a file lorpurge reads (PCBoard.dat, or a log that it
// names) cannot be placed on this host: a drive LORVANT_DRIVES does not map, say.
inline constexpr int kSetupFileNotPlaced = 3;
inline constexpr int kSetupBoardUnusable = 4;

// Runs the setup that args ask for (--help and --version are main's) and returns its exit
// code. env is the environment with its relative paths made absolute (WithAbsolutePaths);
// survey looks at a board directory as the purge would. The report goes to out, faults and
// warnings to err. Never throws: a failure to write is said on err and ends with 1.
int RunSetup(const SetupArguments& args, const Host& host, const BoardSurveyor& survey,
             std::ostream& out, std::ostream& err);

}  // namespace lorvant
