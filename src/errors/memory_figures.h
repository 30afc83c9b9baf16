// Line 2 of the out-of-memory box: "Str=" a "*Left=" b "*Stack=" c. On Linux a and b are both
// the memory the host still has available, in KiB, and c the stack room left, in bytes.
#pragma once

#include <string>

namespace lorvant {

std::string MemoryFigures();

}  // namespace lorvant
