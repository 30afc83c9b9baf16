#include "lorzip/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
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

// The number in setting, when it is all digits and at least 1; 0 otherwise.
unsigned long PositiveNumber(const std::optional<std::string>& setting) {
  if (!setting || setting->empty()) return 0;
  const char* text = setting->c_str();
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  return *end == '\0' && text[0] >= '0' && text[0] <= '9' ? value : 0;
}

}  // namespace

unsigned CompressionThreads(const lorvant::Environment& env) {
  unsigned long asked = PositiveNumber(env.Get("LORZIP_THREADS"));
  unsigned long threads = asked > 0 ? asked : CoresWeMayUse();
  return static_cast<unsigned>(std::min<unsigned long>(threads, kMaxThreads));
}

}  // namespace lorzip
