// Checks on stretches of the grid for screen tests: the characters of part of a row, one
// attribute over a stretch, and whole screens compared cell by cell.
#pragma once

#include <cstdint>
#include <string>

#include "screen/grid.h"

namespace lorvant::testing {

// The characters of row from col, count of them, as CP437 bytes.
inline std::string Chars(const Grid& grid, int row, int col, int count) {
  return grid.RowText(row).substr(col - 1, count);
}

// True when every cell of the stretch has attribute attr.
inline bool AllAttr(const Grid& grid, int row, int col, int count, uint8_t attr) {
  for (int c = col; c < col + count; ++c) {
    if (grid.At(row, c).attr != attr) return false;
  }
  return true;
}

// True when both grids hold the same characters and attributes in every cell.
inline bool SameScreen(const Grid& a, const Grid& b) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      if (!(a.At(row, col) == b.At(row, col))) return false;
    }
  }
  return true;
}

}  // namespace lorvant::testing
