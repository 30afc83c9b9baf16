// Small readers of the grid for screen tests: a pattern that makes every cell distinct,
// and the characters or attributes of a stretch of a row.
#pragma once

#include <cstdint>
#include <string>

#include "screen/grid.h"

namespace lorvant::testing {

// Every cell gets its own character and attribute, so a cell restored to the wrong place
// or left drawn over shows.
inline void FillPattern(Grid& grid) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      grid.At(row, col) = Cell{static_cast<uint8_t>('!' + (row * 7 + col) % 90),
                               static_cast<uint8_t>((row * 3 + col) % 128)};
    }
  }
}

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
