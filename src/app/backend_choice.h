// Chooses how the screen is shown: the terminal when standard input and output are both
// terminals, TERM is set and not dumb, and ncurses starts; otherwise the headless account.
#pragma once

#include <memory>

#include "screen/backend.h"

namespace lorvant {

// With account (--list) the headless account is chosen whatever the output is.
std::unique_ptr<ScreenBackend> ChooseBackend(bool account = false);

}  // namespace lorvant
