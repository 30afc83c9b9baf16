// How many threads lorzip compresses on: one per core that the process may run on (so that
// taskset and cgroup cpusets are honoured), or the number in LORZIP_THREADS.
#pragma once

#include "system/environment.h"

namespace lorzip {

constexpr unsigned kMaxThreads = 32;  // beyond this, memory grows and speed no longer does

// LORZIP_THREADS of env, when it holds a number from 1 to kMaxThreads (a larger one counts
// as kMaxThreads); otherwise the cores of the process's affinity mask, at most kMaxThreads.
// Anything else in LORZIP_THREADS is ignored.
unsigned CompressionThreads(const lorvant::Environment& env);

}  // namespace lorzip
