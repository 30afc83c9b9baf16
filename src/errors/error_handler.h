// The central error handler: one entry in LORVANT.ERR, the error box, the tones and the end
// of the program with the error number. "Permission denied" (70) is retried every 5 seconds,
// 40 times per run in all, through Guarded(): the one mechanism that attempts a failed
// operation again from its start.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "purge/program_context.h"
#include "system/program_error.h"

namespace lorvant {

// Arms the handler of a scope (main or purge): the scope decides the text of code 67 and
// how the log is opened.
void ArmErrorHandler(ErrorState& err, HandlerScope scope);

// The routines of the main module report to the main scope whoever called them: this sets
// the scope for one routine and puts the caller's back when it returns.
class ScopedHandler {
 public:
  ScopedHandler(ProgramContext& ctx, HandlerScope scope) : ctx_(ctx), saved_(ctx.err.scope) {
    ctx.err.scope = scope;
  }
  ~ScopedHandler() { ctx_.err.scope = saved_; }
  ScopedHandler(const ScopedHandler&) = delete;
  ScopedHandler& operator=(const ScopedHandler&) = delete;

 private:
  ProgramContext& ctx_;
  HandlerScope saved_;
};

// Ends the program, except for code 70 while retries remain: then it returns and the caller
// attempts the failed operation again.
void ErrorHandler(ProgramContext& ctx, const ProgramError& error);

// A failure the program found itself (not a host error): logged like an error-handler entry
// (line1, the error-code line and cause when given, then each line of after), shown in the
// error box with line2 and cause (and after in the account), tones, the 10-second wait, and
// the end of the program with exitCode.
[[noreturn]] void FailAndEnd(ProgramContext& ctx, int exitCode, const std::string& line1,
                             const std::string& line2, const std::string& cause = {},
                             const std::vector<std::string>& after = {});

// A failure that no guarded operation caught: reported like any other, but never retried,
// since nothing is left to attempt again (a "Permission denied" ends with code 70).
[[noreturn]] void UnguardedFailure(ProgramContext& ctx, const ProgramError& error);

// Runs op; a ProgramError goes to ErrorHandler, and op runs again while it answers retry.
template <class Op>
decltype(auto) Guarded(ProgramContext& ctx, Op&& op) {
  for (;;) {
    try {
      return op();
    } catch (const ProgramError& error) {
      ErrorHandler(ctx, error);
    }
  }
}

}  // namespace lorvant
