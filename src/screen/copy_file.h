// A byte-for-byte copy in 32,767-byte chunks under the "Status" gauge. It traps its own
// errors: result is 0 when the copy completed (data flushed to disk), -1 when Source does not
// exist or anything failed; Dest keeps what was written and is never truncated first.
#pragma once

#include <cstdint>
#include <string_view>

#include "system/context.h"

namespace lorvant {

void CopyFile(ProgramContext& ctx, std::string_view source, std::string_view dest,
              int16_t& result);

}  // namespace lorvant
