// Time as the program uses it: timer ticks at about 18.2 per second, the date as
// "MM-DD-YYYY" and the time as "HH:MM:SS" in local time. Waits are busy loops on Ticks()
// that call Idle() between reads; the tests' clock (tests/support/fake_clock.h) advances one
// tick on every Idle().
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace lorvant {

inline constexpr double kTicksPerSecond = 18.2065;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t Ticks() = 0;
  virtual std::string DateText() = 0;  // "MM-DD-YYYY"
  virtual std::string TimeText() = 0;  // "HH:MM:SS"
  // DateText(), read for a scan that reads it for every entry: the text is kept in the
  // clock, and the view stays valid until the next call. A clock that keeps its date text
  // hands it out without a copy.
  virtual std::string_view DateView() {
    dateView_ = DateText();
    return dateView_;
  }
  // Called by busy waits between two reads of Ticks().
  virtual void Idle() = 0;

 private:
  std::string dateView_;
};

// Ticks from the monotonic clock, date and time from the system clock in local time.
class SystemClock : public Clock {
 public:
  uint32_t Ticks() override;
  std::string DateText() override;
  std::string_view DateView() override;
  std::string TimeText() override;
  void Idle() override;  // sleeps about a millisecond

 private:
  // A scan reads the date once per entry: the text is made again only when the second
  // changes, and a date changes only from one second to the next.
  [[gnu::noinline]] void MakeDateText(std::time_t now);
  std::time_t dateSecond_ = -1;
  std::string dateText_;
};

}  // namespace lorvant
