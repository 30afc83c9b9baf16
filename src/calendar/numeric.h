// Numbers typed on the command line or read from files: the numeric reading of a field,
// rounding with halves to even, and the shortest decimal text of a single-precision number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lorvant {

// Leading blanks and TABs skipped, optional sign, digits, one decimal point; reading stops
// at the first character that cannot continue the number; no number reads as 0. The
// reading does not depend on the locale.
double ReadNumber(std::string_view text);

// The same reading for a number that the user typed (a day count, a node number): nothing
// but blanks, TABs or NULs may follow the number, so that a typo (3O, 1e9, 30days) is
// refused instead of read as a smaller number. A field of nothing but blanks reads as 0;
// nullopt when anything else follows the number or there is no number.
std::optional<double> ReadTypedNumber(std::string_view text);

// Nearest integer, halves to the even neighbour, saturated at the type's limits.
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);
int64_t RoundToInt64(double value);

// The shortest decimal text of a single-precision number that reads back as the same
// number: 3 -> "3", 2.5 -> "2.5", 16777216 -> "16777216". Whole numbers are written out in
// digits up to 1E16; far larger or smaller magnitudes use an exponent ("1e+20").
std::string ShortestDecimal(float value);

}  // namespace lorvant
