#include "app/backend_choice.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/headless_backend.h"
#include "app/terminal_backend.h"
#include "system/std_streams.h"

namespace lorvant {

std::unique_ptr<ScreenBackend> ChooseBackend(bool account) {
  // newterm() also succeeds for TERM=dumb and for a file as output, so the terminal is
  // tested here first.
  const char* term = std::getenv("TERM");
  bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term != nullptr &&
                  *term != '\0' && std::string_view(term) != "dumb";
  if (terminal && !account) {
    if (auto backend = TerminalBackend::Start(stdout, stdin, term)) return backend;
  }
  return std::make_unique<HeadlessBackend>(stdout, CharsetOfLocale(), stderr,
                                           SameOpenFile(STDOUT_FILENO, STDERR_FILENO));
}

}  // namespace lorvant
