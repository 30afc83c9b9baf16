/*
 * Trims and upper-cases byte by byte, independent of the locale, and returns new strings.
 */
#include "system/trim.h"

namespace lorvant {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

}  // namespace

std::string TrimBlanks(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  // last is one past the final byte kept; stopping at first makes a text of blanks alone come out
  // empty.
  std::size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace lorvant
