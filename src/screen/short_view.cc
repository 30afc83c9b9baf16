/*
 * Chooses the one grid row to drop from the cells' glyphs alone, then renumbers the others around
 * it; no state links the two steps, so the caller carries the choice across.
 */
#include "screen/short_view.h"

#include <algorithm>
#include <cstdint>

namespace lorvant {
namespace {

constexpr int kStatusRow = kScreenRows;
constexpr int kHeaderRow = 1;

bool IsBlankGlyph(uint8_t ch) { return ch == ' ' || ch == '\0' || ch == 0xFF; }
// The three shades of a background or a gauge's trough: nothing to read.
bool IsShade(uint8_t ch) { return ch >= 0xB0 && ch <= 0xB2; }

bool RowHasText(const Grid& grid, int row) {
  for (int col = 1; col <= kScreenCols; ++col) {
    if (!IsBlankGlyph(grid.At(row, col).ch)) return true;
  }
  return false;
}

bool RowHasSomethingToRead(const Grid& grid, int row) {
  for (int col = 1; col <= kScreenCols; ++col) {
    const uint8_t ch = grid.At(row, col).ch;
    if (!IsBlankGlyph(ch) && !IsShade(ch)) return true;
  }
  return false;
}

}  // namespace

int RowLeftOut(const Grid& grid) {
  // Shades count as text here, unlike in the test of row 24, so a status line of shades alone
  // stays shown.
  if (!RowHasText(grid, kStatusRow)) return kStatusRow;
  if (!RowHasSomethingToRead(grid, kStatusRow - 1)) return kStatusRow - 1;
  return kHeaderRow;
}

int ShortViewRow(int gridRow, int leftOut) {
  if (gridRow > leftOut) return gridRow - 1;
  // Only 25 is clamped, to 24; a left-out 24 or 1 keeps its number, shared with row 25 or 2 moved
  // up.
  if (gridRow == leftOut) return std::min(gridRow, kShortScreenRows);
  return gridRow;
}

}  // namespace lorvant
