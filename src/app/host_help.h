// What `lorpurge --help` and `--version` print: plain text for the host's shell, in GNU
// style, shown before anything else is read or written (the DOS help panel is what a bare
// lorpurge or an unknown command shows).
#pragma once

#include <string>
#include <string_view>

namespace lorvant {

// The usage: the five commands, the options, the exit codes and the environment.
std::string_view HostHelpText();

// "PROGRAM (Lorvantool) VERSION" and a newline, the version as the build gives it.
std::string VersionText(std::string_view program);

}  // namespace lorvant
