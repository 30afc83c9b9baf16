// The full-screen banner shown while the archiver runs: the archiver writes below it.
#pragma once

#include <string>

#include "purge/program_context.h"

namespace lorvant {

// Clears the screen and shows the banner and the command about to run.
void ShellBanner(Screen& screen, const std::string& command);

}  // namespace lorvant
