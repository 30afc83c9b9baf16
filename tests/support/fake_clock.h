// The clock of the tests: the date and time stand still, and the ticks move only when the
// program idles (one tick each time) or a test advances them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "system/clock.h"

namespace lorvant {

class FakeClock : public Clock {
 public:
  FakeClock(std::string date = "12-22-2026", std::string time = "10:00:00")
      : date_(std::move(date)), time_(std::move(time)) {}
  uint32_t Ticks() override { return ticks_; }
  std::string DateText() override { return date_; }
  std::string TimeText() override { return time_; }
  void Idle() override { ++ticks_; }
  void Advance(uint32_t ticks) { ticks_ += ticks; }
  void SetDate(std::string date) { date_ = std::move(date); }

 private:
  uint32_t ticks_ = 1000;
  std::string date_;
  std::string time_;
};

}  // namespace lorvant
