// The screen: an 80 x 25 grid of cells, each a CP437 character and an attribute, with the
// direct-screen operations the program uses (colour, cursor, print, clear). The grid is the
// truth that backends show and tests read. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/palette.h"

namespace lorvant {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// Attribute byte as on a colour text screen: bits 0-3 foreground, 4-6 background, 7 blink.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

inline constexpr uint8_t MakeAttr(int fore, int back) {
  // A foreground of 16 and above blinks (colour + 16).
  return static_cast<uint8_t>((fore & 0x0F) | ((back & 0x07) << 4) | (fore >= 16 ? 0x80 : 0));
}
inline constexpr int AttrFore(uint8_t attr) { return attr & 0x0F; }
inline constexpr int AttrBack(uint8_t attr) { return (attr >> 4) & 0x07; }
inline constexpr bool AttrBlink(uint8_t attr) { return (attr & 0x80) != 0; }

class Grid {
 public:
  Grid();

  // The cell at (row, col); out of the screen throws std::out_of_range. The writable form
  // counts as a write.
  Cell& At(int row, int col);
  const Cell& At(int row, int col) const;

  void Color(int fore, int back);  // colours of the next prints (screen/palette.h)
  uint8_t attr() const { return attr_; }
  void Locate(int row, int col);  // clamped to the screen
  int row() const { return row_; }
  int col() const { return col_; }

  // Prints CP437 text at the cursor in the current colours (every byte a glyph), wrapping at
  // column 80. With endLine the cursor then goes to column 1 of the next row; past row 25 the
  // screen scrolls up. As on a DOS screen the wrap after column 80 waits for the next
  // character, so 80 characters printed on row 25 without ending the line do not scroll.
  void Print(std::string_view text, bool endLine);
  void Clear();  // the whole screen blank in the current colours, cursor at (1, 1)

  // Writes text from (row, col) in attr, cut at column 80; the cursor stays where it is.
  void Put(int row, int col, std::string_view text, uint8_t attr);
  // Moves the cells of rows top + 1 to bottom, columns left to right, up one row and blanks
  // the bottom row in attr: the scroll of a window.
  void ScrollUp(int top, int left, int bottom, int right, uint8_t attr);

  // The characters of one row as CP437 bytes (80 of them).
  std::string RowText(int row) const;
  // Counts writes, so that backends can tell whether anything changed.
  uint64_t generation() const { return generation_; }

 private:
  void NewLine();
  void Scroll();
  std::array<Cell, kScreenRows * kScreenCols> cells_;
  uint8_t attr_ = 0x07;
  int row_ = 1;
  int col_ = 1;
  bool wrapPending_ = false;  // column 80 was written: the next character goes to a new line
  uint64_t generation_ = 0;
};

// The Unicode code point shown for a CP437 byte (box drawing, shades, ...).
char32_t Cp437ToUnicode(uint8_t ch);

}  // namespace lorvant
