// Time as the program uses it: timer ticks at about 18.2 per second, the date as
// "MM-DD-YYYY" and the time as "HH:MM:SS" in local time. Waits are busy loops on Ticks()
// that call Idle() between reads; the tests' clock (tests/support/fake_clock.h) advances one
// tick on every Idle().
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace lorvant {

inline constexpr double kTicksPerSecond = 18.2065;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t Ticks() = 0;
  virtual std::string DateText() = 0;  // "MM-DD-YYYY"
  virtual std::string TimeText() = 0;  // "HH:MM:SS"
  // Called by busy waits between two reads of Ticks().
  virtual void Idle() = 0;
};

// Ticks from the monotonic clock, date and time from the system clock in local time.
class SystemClock : public Clock {
 public:
  uint32_t Ticks() override;
  std::string DateText() override;
  std::string TimeText() override;
  void Idle() override;  // sleeps about a millisecond

 private:
  // A scan reads the date once per entry: the text is made again only when the second
  // changes, and a date changes only from one second to the next.
  std::time_t dateSecond_ = -1;
  std::string dateText_;
};

}  // namespace lorvant
