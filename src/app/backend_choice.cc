#include "app/backend_choice.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/headless_backend.h"
#include "app/terminal_backend.h"
#include "system/std_streams.h"

namespace lorvant {

namespace {

// Why a run at a terminal gets no full screen from TERM ("" when TERM is usable).
std::string TermRefused(const std::optional<std::string>& term) {
  if (!term.has_value() || term->empty()) return "TERM is not set";
  if (*term == "dumb") return "TERM is dumb";
  return {};
}

// At a terminal, a run that goes headless because of TERM says so once, on standard error;
// from cron or a pipe the account is what was asked for, and nothing is said.
void SayWhyHeadless(const std::string& why) {
  std::fprintf(stderr, "lorpurge: %s: no full screen, a plain-text account instead\n", why.c_str());
  std::fflush(stderr);
}

}  // namespace

std::unique_ptr<ScreenBackend> ChooseBackend(const Environment& env, bool account) {
  // newterm() also succeeds for TERM=dumb and for a file as output, so the terminal is
  // tested here first.
  const std::optional<std::string> term = env.Get("TERM");
  const bool atTerminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  const std::string refused = TermRefused(term);
  if (atTerminal && !account) {
    if (!refused.empty()) {
      SayWhyHeadless(refused);
    } else {
      // https://no-color.org: set and not empty, it asks for no colour; attributes stay.
      const std::optional<std::string> noColor = env.Get("NO_COLOR");
      const bool colour = !noColor.has_value() || noColor->empty();
      if (auto backend = TerminalBackend::Start(stdout, stdin, term->c_str(),
                                                TerminalBackend::CoarseNow, colour)) {
        return backend;
      }
      SayWhyHeadless("TERM=" + *term + " is a terminal type this host does not know");
    }
  }
  return std::make_unique<HeadlessBackend>(stdout, CharsetOfLocale(), stderr,
                                           SameOpenFile(STDOUT_FILENO, STDERR_FILENO));
}

}  // namespace lorvant
