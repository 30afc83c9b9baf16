// Where one byte value stands in 64 bytes of text, as the bits of one word: the scans find
// line ends and field delimiters this way, four compares of sixteen bytes instead of a search
// byte by byte.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvant {

#if defined(__SSE2__)
inline constexpr bool kHasByteMask = true;

// Bit k is set when bytes[k] == value, for k from 0 to 63; all 64 bytes must be readable.
[[gnu::always_inline]] inline uint64_t ByteMask64(const char* bytes, char value) {
  const __m128i pattern = _mm_set1_epi8(value);
  const auto part = [&](int k) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
    return static_cast<uint64_t>(
               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, pattern))))
           << k;
  };
  return part(0) | part(16) | part(32) | part(48);
}
#else
inline constexpr bool kHasByteMask = false;

inline uint64_t ByteMask64(const char* bytes, char value) {
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(bytes[k] == value) << k;
  return mask;
}
#endif

}  // namespace lorvant
