// The error part of a run: where the program was and which file it was opening, for the error
// handler (errors/error_handler.h), and the host's notices that wait for the last screen.
// Every layer above the host writes the site it is at (system/error_sites.h) into it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "system/error_sites.h"

namespace lorvant {

enum class HandlerScope { kNone, kMain, kPurge };

// Where the program was and which file it was opening, for the error handler.
struct ErrorState {
  int16_t SiteCode = 0;
  int16_t OpenFileCode = 0;
  int16_t RetryCount = 0;
  std::array<std::string, 2> ErrorText;
  // The host's cause of the failure in words, with the operation and the file; shown under
  // line 1 of ErrorText and logged after the error-code line. Empty for the program's own.
  std::string ErrorCause;
  HandlerScope scope = HandlerScope::kNone;
};

struct ErrorPart {
  ErrorState err;
  // Lines for standard error that wait until the last screen is finished (errors/host_notice.h).
  std::vector<std::string> hostNotices;
};

}  // namespace lorvant
