/*
 * Splits text at a given line end and converts bare line feeds to CR LF, copying everything into
 * new strings.
 */
#include "support/text_lines.h"

namespace lorvant::testing {

std::vector<std::string> Lines(std::string_view text, std::string_view eol, std::string* unended) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find(eol, at);
    if (end == std::string_view::npos) {
      (unended != nullptr ? *unended : lines.emplace_back()) = text.substr(at);
      break;
    }
    lines.emplace_back(text.substr(at, end - at));
    // A closing eol leaves at equal to the size, so "a\n\n" gives "a" and "", without a third
    // line.
    at = end + eol.size();
  }
  return lines;
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace lorvant::testing
