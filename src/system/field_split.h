// The program's one tokenizer, one of the text primitives beside trimming: the purge engines
// split arguments, Download.txt lines and caller records with it, and the home directory
// search splits LORVANT and PATH.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvant {

// Takes the first field off the front of working, with the delimiters after it; empty when
// working holds no field.
std::string NextField(std::string& working, std::string_view delimiters);

// Fills fields[0], fields[1], ... (the caller sizes the vector: its size is the upper
// bound) with the fields of text; stops at the first empty one, which is set empty, and
// leaves the elements after it as they were.
void SplitFields(std::string_view text, std::string_view delimiters,
                 std::vector<std::string>& fields);

// The array of SplitFields kept from text to text and never cleared (a short text keeps the
// later fields of the texts before it), for a scan that reads only a few of its elements:
// each text is split in place at its one delimiter only as far as the last element read, and
// only the elements read are copied, so that they outlast the text. Element i is exactly what
// SplitFields into an array of size elements, reused for every text, would hold in fields[i].
// Nothing is allocated for fields of up to kShortField bytes.
class KeptFields {
 public:
  static constexpr std::size_t kShortField = 48;

  // read: the elements the caller reads, each below size.
  KeptFields(char delimiter, std::size_t size, std::initializer_list<std::size_t> read);
  // The fields may point into the object itself.
  KeptFields(const KeptFields&) = delete;
  KeptFields& operator=(const KeptFields&) = delete;

  // Inlined into the scans, which call it for every entry.
  [[gnu::always_inline]] void Split(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // The fields that end within the text's first 64 bytes, from a mask of its delimiters
    // there, taken sixteen bytes at a time while they are in the text: a log's line holds the
    // fields a scan reads near its start, one delimiter apart. The rest, if any, as SplitRest
    // does it from where this stops.
    const std::size_t window = std::min<std::size_t>(text.size(), 64) & ~std::size_t{15};
    if (window > 0) {
      const __m128i pattern = _mm_set1_epi8(delimiter_);
      uint64_t delimiters = 0;
      for (std::size_t k = 0; k < window; k += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k));
        delimiters |= static_cast<uint64_t>(
                          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern))))
                      << k;
      }
      // Up to the first delimiter that follows another one (or starts the text), every
      // delimiter ends a field and the next begins right after it.
      const uint64_t doubled = delimiters & ((delimiters << 1) | 1);
      const std::size_t single =
          doubled != 0 ? static_cast<std::size_t>(std::countr_zero(doubled)) : 64;
      // Held apart from the members, which the copies of the fields could otherwise change.
      const std::size_t looked = looked_;
      Kept* const kept = kept_.data();
      uint64_t ends = delimiters;
      std::size_t from = 0;  // where the next field starts
      while (i < looked && ends != 0) {
        const std::size_t last = static_cast<std::size_t>(std::countr_zero(ends));
        if (last >= single) break;
        if (kept[i].read) kept[i].Assign(std::string_view(at + from, last - from), end);
        ++i;
        from = last + 1;
        ends &= ends - 1;
      }
      if (i == looked) return;
      at += from;
    }
#endif
    SplitRest(at, end, i);
  }
  // Only an element named in read; empty before the first text. A field of the last text is
  // read from the text itself, which must still be there; a field kept from an earlier one
  // from the copy.
  std::string_view operator[](std::size_t i) const { return kept_[i].shown; }

 private:
  struct Kept {
    bool read = false;
    std::size_t size = 0;
    char bytes[kShortField];
    std::string longer;      // a field longer than kShortField bytes
    std::string_view shown;  // in the last text, or the copy
    std::string_view copy() const {
      return size <= kShortField ? std::string_view(bytes, size) : std::string_view(longer);
    }
    // end: where the text ends (bytes up to it may be read).
    void Assign(std::string_view field, const char* end) {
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
  };
  // Split from at on, field i on, as one field after the other is taken off the text.
  void SplitRest(const char* at, const char* end, std::size_t i);

  char delimiter_;
  std::size_t looked_ = 0;  // elements 0 to looked_ - 1 are split off each text
  std::vector<Kept> kept_;  // by element
};

}  // namespace lorvant
