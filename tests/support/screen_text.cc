/*
 * Turns grid cells into strings that tests can compare, with rows and columns counted from 1 and
 * both range ends included.
 */
#include "support/screen_text.h"

#include <cstdio>

namespace lorvant::testing {

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char byte : cp437) {
    char32_t c = Cp437ToUnicode(static_cast<uint8_t>(byte));
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Three bytes cover the rest of CP437, such as the box characters: U+2554 becomes E2 95 94.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string ScreenText(const Grid& grid, int fromRow, int toRow, int fromCol, int toCol) {
  std::string text;
  for (int row = fromRow; row <= toRow; ++row) {
    // Cut the columns before converting, while one byte is still one cell; in UTF-8 the offsets
    // would shift.
    text += Utf8(grid.RowText(row).substr(fromCol - 1, toCol - fromCol + 1)) + "\n";
  }
  return text;
}

std::string Attrs(const Grid& grid, int row, int col, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", grid.At(row, col + i).attr);
    text += hex;
  }
  return text;
}

void FillPattern(Grid& grid) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      // Neighbours differ: (1, 1) is 'i', (1, 2) 'j' and (2, 1) 'p', seven letters on.
      grid.At(row, col) = Cell{static_cast<uint8_t>('a' + (row * 7 + col) % 26), 0x1E};
    }
  }
}

}  // namespace lorvant::testing
