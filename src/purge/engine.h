// What a purge engine hands back to the dispatcher when it does not end the program itself
// (a completed purge ends it with exit code 10).
#pragma once

namespace lorvant {

enum class EngineOutcome {
  kReturned,          // an early exit that has been shown; the dispatcher ends with 0
  kArgumentRejected,  // the dispatcher shows the help panel
};

}  // namespace lorvant
