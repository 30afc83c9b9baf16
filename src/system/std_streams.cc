/*
 * Compares what fstat reports for two descriptors.
 */
#include "system/std_streams.h"

#include <sys/stat.h>

namespace lorvant {

bool SameOpenFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  // A descriptor that cannot be examined matches nothing, not even itself.
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace lorvant
