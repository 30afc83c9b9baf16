/*
 * Cuts text into fields by taking them one by one off the front of a working copy.
 */
#include "purge/field_split.h"

namespace lorvant {

std::string NextField(std::string& working, std::string_view delimiters) {
  auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string_view::npos; };
  const std::size_t n = working.size();
  std::size_t i = 0;
  while (i < n && isDelimiter(working[i])) ++i;
  std::size_t j = i;
  while (j < n && !isDelimiter(working[j])) ++j;
  // Eats the whole run after the field too: "a  b" gives "a" and leaves "b".
  std::size_t k = j;
  while (k < n && isDelimiter(working[k])) ++k;
  if (i >= n) {
    working.clear();
    return {};
  }
  std::string field = working.substr(i, j - i);
  working.erase(0, k);
  return field;
}

void SplitFields(std::string_view text, std::string_view delimiters,
                 std::vector<std::string>& fields) {
  std::string working(text);
  for (auto& field : fields) {
    field = NextField(working, delimiters);
    // Fields after the first empty one keep their earlier contents.
    if (field.empty()) break;
  }
}

}  // namespace lorvant
