// The program's spine: the start-up checks in their fixed order, the command tail and the
// dispatch to one purge engine or to the help panel. Every path ends the program.
#pragma once

#include <string>
#include <string_view>

#include "system/context.h"

namespace lorvant {

[[noreturn]] void ProgramStart(ProgramContext& ctx);
[[noreturn]] void MainDispatch(ProgramContext& ctx);

// Leading blanks skipped, cut at CR or NUL, a to z upper-cased, one leading "/" or "\" off.
std::string NormaliseCommandTail(std::string_view tail);

}  // namespace lorvant
