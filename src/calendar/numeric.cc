#include "calendar/numeric.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lorvant {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading part of text that reads as a number: sign, digits, one decimal point.
std::string_view NumberPrefix(std::string_view text, bool& negative) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t start = i;
  bool point = false;
  while (i < text.size() && (IsDigit(text[i]) || (text[i] == '.' && !point))) {
    point = point || text[i] == '.';
    ++i;
  }
  return text.substr(start, i - start);
}

// Nearest integer, halves to the even neighbour.
double RoundHalfEven(double value) {
  double below = std::floor(value);
  double fraction = value - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

template <typename Int>
Int RoundSaturated(double value) {
  if (std::isnan(value)) return 0;
  double rounded = RoundHalfEven(value);
  // The limits as doubles: the upper one of 64 bits rounds up to 2^63, hence >=.
  if (rounded >= static_cast<double>(std::numeric_limits<Int>::max())) {
    return std::numeric_limits<Int>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<Int>::min())) {
    return std::numeric_limits<Int>::min();
  }
  return static_cast<Int>(rounded);
}

}  // namespace

double ReadNumber(std::string_view text) {
  bool negative = false;
  std::string_view digits = NumberPrefix(text, negative);
  if (digits.empty() || digits == ".") return 0;
  if (digits.size() <= 15 && digits.find('.') == std::string_view::npos) {
    // Whole numbers of up to 15 digits are exact in a double: the common case, made quick.
    int64_t whole = 0;
    for (char c : digits) whole = whole * 10 + (c - '0');
    return static_cast<double>(negative ? -whole : whole);
  }
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::fixed);
  if (error == std::errc::result_out_of_range) {
    // Beyond what a double holds: huge when the whole part has a digit other than 0,
    // otherwise a fraction too small to matter.
    std::string_view whole = digits.substr(0, digits.find('.'));
    bool huge = whole.find_first_not_of('0') != std::string_view::npos;
    value = huge ? std::numeric_limits<double>::infinity() : 0;
  } else if (error != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

std::optional<double> ReadTypedNumber(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
  const std::size_t first = text.find_first_not_of(std::string_view(" \t\0", 3));
  if (first == std::string_view::npos) return 0.0;
  bool negative = false;
  const std::string_view digits = NumberPrefix(text, negative);
  if (digits.empty() || digits == ".") return std::nullopt;
  const std::size_t end = static_cast<std::size_t>(digits.data() - text.data()) + digits.size();
  for (char c : text.substr(end)) {
    if (!blank(c)) return std::nullopt;
  }
  return ReadNumber(text);
}

int16_t RoundToInt16(double value) { return RoundSaturated<int16_t>(value); }
int32_t RoundToInt32(double value) { return RoundSaturated<int32_t>(value); }
int64_t RoundToInt64(double value) { return RoundSaturated<int64_t>(value); }

std::string ShortestDecimal(float value) {
  if (value == 0) return "0";  // also for -0
  char text[64];
  float magnitude = std::fabs(value);
  bool plain = magnitude >= 1e-4f && magnitude < 1e16f;
  auto result = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                      : std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace lorvant
