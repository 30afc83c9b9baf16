// Chooses how the screen is shown: the terminal when standard input and output are both
// terminals, TERM is set and not dumb, and ncurses starts; otherwise the headless account.
#pragma once

#include <memory>

#include "screen/backend.h"

namespace lorvant {

std::unique_ptr<ScreenBackend> ChooseBackend();

}  // namespace lorvant
