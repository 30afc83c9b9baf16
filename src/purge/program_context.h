// One run of lorpurge: every part of its state, each defined and owned by its layer, made in
// main and passed by reference. A function that uses one part takes that part (a
// ProgramContext is each of them); the code that uses several takes the whole. A test builds
// one, runs one operation and looks at the result.
//
//   Host          system/host.h          the environment, clock, file channels
//   ScreenPart    screen/screen_part.h   the screen and the way to the text resource
//   ErrorPart     errors/error_state.h   where the program was, the host's waiting notices
//   InstallPart   install/install_state.h  the home directory and the options record
//   BoardPart     board/board_state.h    the node record and PCBoard.dat
//   PurgeRun      purge/purge_run.h      the purge's mode, record, progress and lock
#pragma once

#include "board/board_state.h"
#include "errors/error_state.h"
#include "install/install_state.h"
#include "purge/purge_run.h"
#include "screen/screen_part.h"
#include "system/host.h"

namespace lorvant {

struct ProgramContext : Host, ScreenPart, ErrorPart, InstallPart, BoardPart, PurgeRun {};

}  // namespace lorvant
