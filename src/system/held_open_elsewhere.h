// Whether another process of the host holds a file open, as far as this process can see:
// the open descriptors of every process are read from /proc/PID/fd. Processes whose
// descriptors this process may not read (another user's, without root) are not seen; a
// purge runs as the board's user or as root, and so sees the board's own processes.
#pragma once

#include <sys/types.h>

namespace lorvant {

// True when a process other than this one has a descriptor open on the file dev/ino.
bool HeldOpenElsewhere(dev_t dev, ino_t ino);

}  // namespace lorvant
