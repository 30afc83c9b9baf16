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
    if (today.size() != kDateBytes || !(KeyOfDate(today) == todayKey_)) Today(today);
    const Key key = KeyOf(date);
    // The month's second digit, the day and the year's last digit tell a log's dates apart.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(date[i]); };
    const unsigned slot =
        date.size() >= 5
            ? (byte(1) * 31u + byte(3) * 10u + byte(4) + byte(date.size() - 1) * 7u) % kSlots
            : 0;
    Known& known = known_[slot];
    if (known.key == key) return known.age;
    const int64_t age = compute();
    known.key = key;
    known.age = age;
    return age;
  }

 private:
  static constexpr std::size_t kDateBytes = 10;
  static constexpr std::size_t kSlots = 128;
  // A text of up to ten bytes as two words: its first eight bytes, and the two after them
  // with its size above them (the bytes after its end zero). A longer text has no key.
  struct Key {
    uint64_t head = 0;
    uint64_t tail = 0;  // 0: no text
    bool operator==(const Key& other) const { return head == other.head && tail == other.tail; }
  };
  static Key KeyOf(std::string_view text) {
    Key key;
    const std::size_t size = text.size();
    if (size == kDateBytes) {  // MM-DD-YYYY
      key = KeyOfDate(text);
    } else if (size == 8) {  // MM-DD-YY, as a caller log has it
      std::memcpy(&key.head, text.data(), 8);
      key.tail = uint64_t{8} << 16;
    } else if (size < kDateBytes) {
      key = KeyOfShort(text);
    }
    return key;
  }
  // The key of a text of ten bytes.
  static Key KeyOfDate(std::string_view text) {
    Key key;
    uint16_t last;
    std::memcpy(&key.head, text.data(), 8);
    std::memcpy(&last, text.data() + 8, 2);
    key.tail = last | uint64_t{kDateBytes} << 16;
    return key;
  }
  [[gnu::noinline]] static Key KeyOfShort(std::string_view text) {
    char bytes[kDateBytes] = {};
    std::memcpy(bytes, text.data(), text.size());
    uint16_t last;
    Key key;
    std::memcpy(&key.head, bytes, 8);
    std::memcpy(&last, bytes + 8, 2);
    key.tail = last | uint64_t{text.size()} << 16;
    return key;
  }
  // Today's date text as this call reads it: everything known is forgotten when it changed.
  [[gnu::noinline]] void Today(std::string_view today) {
    if (today == today_) return;
    known_.fill(Known{});
    today_.assign(today);
    todayKey_ = today.size() == kDateBytes ? KeyOfDate(today) : Key{};
  }
  struct Known {
    Key key;  // of no text: nothing known in this slot
    int64_t age = 0;
  };
  std::array<Known, kSlots> known_{};
  std::string today_;
  Key todayKey_;  // of today_ when it has ten bytes, else none
};

}  // namespace lorvant
