#include "screen/word_wrap.h"

namespace lorvant {

std::vector<std::string> BreakAtWords(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool first = true;
  while (!text.empty()) {
    if (!first) {
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      if (text.empty()) break;
    }
    first = false;
    if (text.size() <= width) {
      lines.emplace_back(text);
      break;
    }
    // The last blank within the width, or one just after it, ends the line.
    std::size_t cut = text.rfind(' ', width);
    std::size_t end = cut;
    while (end != std::string_view::npos && end > 0 && text[end - 1] == ' ') --end;
    if (cut == std::string_view::npos || end == 0) {
      end = width;  // one word longer than the line
      cut = width;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(cut);
  }
  return lines;
}

void PrintBrokenAtWords(Grid& grid, std::string_view text) {
  // 79 columns: a full row would move the cursor on by itself before the line ends.
  for (const std::string& line : BreakAtWords(text, kScreenCols - 1)) grid.Print(line, true);
}

}  // namespace lorvant
