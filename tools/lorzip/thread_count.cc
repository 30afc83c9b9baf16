#include "thread_count.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace lorzip {
namespace {

unsigned CoresWeMayUse() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return std::max(1u, std::thread::hardware_concurrency());  // more CPUs than a cpu_set_t
  }
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The number in text, when it is all digits and at least 1; 0 otherwise.
unsigned long PositiveNumber(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  return *end == '\0' && text[0] >= '0' && text[0] <= '9' ? value : 0;
}

}  // namespace

unsigned CompressionThreads() {
  unsigned long asked = PositiveNumber(std::getenv("LORZIP_THREADS"));
  unsigned long threads = asked > 0 ? asked : CoresWeMayUse();
  return static_cast<unsigned>(std::min<unsigned long>(threads, kMaxThreads));
}

}  // namespace lorzip
