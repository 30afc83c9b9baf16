// What `lorpurge --help` prints: plain text for the host's shell, in GNU style, shown before
// anything else is read or written (the DOS help panel is what a bare lorpurge or an unknown
// command shows; --version prints system/version_text.h).
#pragma once

#include <string_view>

namespace lorvant {

// The usage: the five commands, the options, the exit codes and the environment.
std::string_view HostHelpText();

}  // namespace lorvant
