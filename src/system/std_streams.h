// Whether two descriptors lead to the same file: standard output and standard error of a
// run started with 2>&1 (or both on one terminal), so that a line meant for both is written
// once.
#pragma once

namespace lorvant {

// True when a and b are open on the same file (device and inode), pipe or terminal.
bool SameOpenFile(int a, int b);

}  // namespace lorvant
