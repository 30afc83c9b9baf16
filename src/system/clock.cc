#include "system/clock.h"

#include <cstdio>
#include <ctime>

namespace lorvant {
namespace {

std::tm LocalAt(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

std::tm LocalNow() { return LocalAt(std::time(nullptr)); }

}  // namespace

uint32_t SystemClock::Ticks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  double seconds = static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
  // The count wraps after 2^32 ticks (about seven years); waits compare differences.
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds * kTicksPerSecond));
}

std::string SystemClock::DateText() { return std::string(DateView()); }

std::string_view SystemClock::DateView() {
  const std::time_t now = std::time(nullptr);
  if (now != dateSecond_) MakeDateText(now);
  return dateText_;
}

// Apart from DateView, which a scan calls for every entry: its own frame stays that of a
// read and a compare.
void SystemClock::MakeDateText(std::time_t now) {
  std::tm local = LocalAt(now);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  dateText_ = text;
  dateSecond_ = now;
}

std::string SystemClock::TimeText() {
  std::tm local = LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

void SystemClock::Idle() {
  timespec pause{0, 1'000'000};
  nanosleep(&pause, nullptr);
}

}  // namespace lorvant
