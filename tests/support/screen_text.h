// Reading the grid in tests: rows as UTF-8 text (so golden screens read as the screen
// looks), attributes as hex, a pattern to draw panels over, and a backend that keeps a copy
// of the grid at every show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "screen/grid.h"
#include "support/memory_backend.h"

namespace lorvant::testing {

// CP437 bytes as the screen shows them, in UTF-8.
std::string Utf8(std::string_view cp437);

// Rows fromRow to toRow, columns fromCol to toCol, one UTF-8 line each ending with "\n".
std::string ScreenText(const Grid& grid, int fromRow, int toRow, int fromCol = 1,
                       int toCol = kScreenCols);

// The attributes of count cells from (row, col), two hex digits each: background then
// foreground, so "1F" is white on blue and "08" the shadow.
std::string Attrs(const Grid& grid, int row, int col, int count);

// Every cell a letter of its own in yellow on blue, so that what a panel saves, shades and
// restores shows in the cells.
void FillPattern(Grid& grid);

// A MemoryBackend that keeps a copy of the grid at every show.
class RecordingBackend : public MemoryBackend {
 public:
  void Show(const Grid& grid, bool force) override {
    MemoryBackend::Show(grid, force);
    frames.push_back(grid);
  }
  std::vector<Grid> frames;
};

}  // namespace lorvant::testing
