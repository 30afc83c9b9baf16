// Text broken into lines of a width at its blanks, as a reader expects a long message to
// be: no word, number or path is cut unless it is longer than a whole line by itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "screen/grid.h"

namespace lorvant {

// The lines of text, each at most width characters, broken at blanks (the blanks at a break
// are dropped); a word longer than width is cut at width. Leading blanks of the text stay on
// its first line. An empty or blank text gives no line.
std::vector<std::string> BreakAtWords(std::string_view text, std::size_t width);

// Prints text on the grid from its cursor, each of its lines broken at words to the screen's
// width and ended, so that a long last message does not break in the middle of a word.
void PrintBrokenAtWords(Grid& grid, std::string_view text);

}  // namespace lorvant
