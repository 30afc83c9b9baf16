// Chooses how the screen is shown: the terminal when standard input and output are both
// terminals, TERM is set and not dumb, and ncurses starts; otherwise the headless account.
#pragma once

#include <memory>

#include "screen/backend.h"
#include "system/environment.h"

namespace lorvant {

// TERM is read from env, the program's environment. With account (--list) the headless
// account is chosen whatever the output is.
std::unique_ptr<ScreenBackend> ChooseBackend(const Environment& env, bool account = false);

}  // namespace lorvant
