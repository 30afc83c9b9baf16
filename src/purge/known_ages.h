// The ages of the date fields a scan has met, against today's date: a log holds the dates of
// a few weeks, entry after entry, and the age of a date already met is taken from here
// instead of being worked out again (the same number: it depends on the field's text and
// today's alone, and the mending of a 19xx or two-digit year with it). Everything known is
// forgotten when today's date text changes, so a new day between two entries is seen.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lorvant {

class KnownAges {
 public:
  // The age of date (a field of up to ten characters is kept) against today: known, or
  // compute(), which is kept once it has returned (a date the calendar cannot read throws
  // from it and leaves nothing behind).
  template <class Compute>
  int64_t Age(std::string_view date, std::string_view today, Compute&& compute) {
    if (date.empty() || date.size() > kDateBytes) return compute();
    if (!Same(today, today_)) {
      known_.fill(Known{});
      today_.assign(today);
    }
    // The month's second digit, the day and the year's last digit tell a log's dates apart.
    const auto byte = [&](std::size_t i) {
      return i < date.size() ? static_cast<unsigned char>(date[i]) : 0u;
    };
    const unsigned slot =
        (byte(1) * 31u + byte(3) * 10u + byte(4) + byte(date.size() - 1) * 7u) % known_.size();
    Known& known = known_[slot];
    if (known.size == date.size() && Same(date, std::string_view(known.date, date.size()))) {
      return known.age;
    }
    const int64_t age = compute();
    std::memcpy(known.date, date.data(), date.size());
    known.size = static_cast<unsigned char>(date.size());
    known.age = age;
    return age;
  }

 private:
  static constexpr std::size_t kDateBytes = 10;
  // a == b, for the ten bytes of a date in two loads of each.
  static bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() != kDateBytes) return a == b;
    uint64_t a8, b8;
    uint16_t a2, b2;
    std::memcpy(&a8, a.data(), 8);
    std::memcpy(&b8, b.data(), 8);
    std::memcpy(&a2, a.data() + 8, 2);
    std::memcpy(&b2, b.data() + 8, 2);
    return a8 == b8 && a2 == b2;
  }
  struct Known {
    unsigned char size = 0;  // 0: nothing known in this slot
    char date[kDateBytes] = {};
    int64_t age = 0;
  };
  std::array<Known, 128> known_{};
  std::string today_;
};

}  // namespace lorvant
