#include "app/backend_choice.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/headless_backend.h"
#include "app/terminal_backend.h"
#include "system/std_streams.h"

namespace lorvant {

std::unique_ptr<ScreenBackend> ChooseBackend(const Environment& env, bool account) {
  // newterm() also succeeds for TERM=dumb and for a file as output, so the terminal is
  // tested here first.
  const std::optional<std::string> term = env.Get("TERM");
  const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term.has_value() &&
                        !term->empty() && *term != "dumb";
  if (terminal && !account) {
    if (auto backend = TerminalBackend::Start(stdout, stdin, term->c_str())) return backend;
  }
  return std::make_unique<HeadlessBackend>(stdout, CharsetOfLocale(), stderr,
                                           SameOpenFile(STDOUT_FILENO, STDERR_FILENO));
}

}  // namespace lorvant
