/*
 * Formats one reading of available memory, used for two of the figures, and the stack room of the
 * calling thread; a figure the system cannot supply becomes 0.
 */
#include "errors/memory_figures.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdint>

namespace lorvant {
namespace {

uint64_t AvailableKiB() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize < 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 1024;
}

// The room between the deepest point of this thread's stack and the current frame.
uint64_t StackLeft() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &base, &size) == 0;
  // Destroyed before known is tested, so the failing path releases it too.
  pthread_attr_destroy(&attr);
  if (!known) return 0;
  const char here = 0;
  // The stack grows down from its high end towards base, so the distance from base to a local
  // variable is what remains.
  const auto low = reinterpret_cast<uintptr_t>(base);
  const auto now = reinterpret_cast<uintptr_t>(&here);
  return now > low ? now - low : 0;
}

}  // namespace

std::string MemoryFigures() {
  const std::string kib = std::to_string(AvailableKiB());
  return "Str=" + kib + "*Left=" + kib + "*Stack=" + std::to_string(StackLeft());
}

}  // namespace lorvant
