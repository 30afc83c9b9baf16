#include "system/field_split.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvant {
namespace {

// The delimiter characters as a table: the splitter runs on every line of logs of millions.
class DelimiterSet {
 public:
  explicit DelimiterSet(std::string_view delimiters) {
    for (char c : delimiters) table_[static_cast<unsigned char>(c)] = true;
  }
  bool operator()(char c) const { return table_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> table_{};
};

// Takes the first field off the front of rest, with the delimiters after it; empty when
// rest holds none (rest then becomes empty too).
std::string_view TakeField(std::string_view& rest, const DelimiterSet& isDelimiter) {
  const std::size_t n = rest.size();
  std::size_t i = 0;
  while (i < n && isDelimiter(rest[i])) ++i;
  std::size_t j = i;
  while (j < n && !isDelimiter(rest[j])) ++j;
  std::size_t k = j;
  while (k < n && isDelimiter(rest[k])) ++k;
  std::string_view field = rest.substr(i, j - i);
  rest.remove_prefix(k);
  return field;
}

// The first c from at on, or end: sixteen bytes at a time where the processor compares them
// at once (SSE2, on every x86-64), eight at a time otherwise; fields of a log are short, and
// a call of memchr costs more than it saves on them.
const char* FindByte(const char* at, const char* end, char c) {
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(c);
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
    if (mask != 0) return at + std::countr_zero(mask);
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    for (; end - at >= 8; at += 8) {
      uint64_t word;
      std::memcpy(&word, at, sizeof word);
      const uint64_t x = word ^ pattern;
      // The lowest marked byte is the first c: marks above it may be false, never below.
      const uint64_t marks = (x - kOnes) & ~x & kHighs;
      if (marks != 0) return at + std::countr_zero(marks) / 8;
    }
  }
  while (at < end && *at != c) ++at;
  return at;
}

}  // namespace

std::string NextField(std::string& working, std::string_view delimiters) {
  std::string_view rest = working;
  std::string field(TakeField(rest, DelimiterSet(delimiters)));
  working.erase(0, working.size() - rest.size());
  return field;
}

void SplitFields(std::string_view text, std::string_view delimiters,
                 std::vector<std::string>& fields) {
  // The text itself is the working copy: a view of it is taken apart, the text never.
  std::string_view rest = text;
  const DelimiterSet isDelimiter(delimiters);
  for (auto& field : fields) {
    field.assign(TakeField(rest, isDelimiter));
    if (field.empty()) break;
  }
}

KeptFields::KeptFields(char delimiter, std::size_t size, std::initializer_list<std::size_t> read)
    : delimiter_(delimiter), kept_(size) {
  for (std::size_t i : read) {
    kept_.at(i).read = true;
    looked_ = std::max(looked_, i + 1);
  }
}

void KeptFields::Kept::Assign(std::string_view field, const char* end) {
  size = field.size();
  constexpr std::size_t kWord = 16;
  static_assert(kShortField >= kWord);
  if (size <= kWord && end - field.data() >= static_cast<std::ptrdiff_t>(kWord)) {
    std::memcpy(bytes, field.data(), kWord);  // one copy of a fixed size, the usual field
  } else if (size <= kShortField) {
    std::memcpy(bytes, field.data(), size);
  } else {
    longer.assign(field);
  }
  // Read from the text while it lasts: the copy, just written, is for the texts after it.
  shown = field;
}

void KeptFields::Split(std::string_view text) {
  // As TakeField does it, one field after the other.
  const char* at = text.data();
  const char* const end = at + text.size();
  std::size_t i = 0;
  while (i < looked_) {
    while (at < end && *at == delimiter_) ++at;
    const char* next = FindByte(at, end, delimiter_);
    const std::string_view field(at, static_cast<std::size_t>(next - at));
    if (kept_[i].read) kept_[i].Assign(field, end);
    ++i;
    if (field.empty()) break;
    at = next;
  }
  // What this text leaves as it was is read from the copy.
  for (; i < looked_; ++i) {
    if (kept_[i].read) kept_[i].shown = kept_[i].copy();
  }
}

}  // namespace lorvant
