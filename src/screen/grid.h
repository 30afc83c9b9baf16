// The screen: an 80 x 25 grid of cells, each a CP437 character and an attribute, with the
// direct-screen operations the program uses (colour, cursor, print, clear). The grid is the
// truth that backends show and tests read. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
  Grid(const Grid&) = default;
  // Taking another page's contents is a change of this grid: its generation moves on, so
  // that a backend never mistakes a restored page for the one it showed last.
  Grid& operator=(const Grid& other);

  // Writing through the non-const At counts as a change.
  Cell& At(int row, int col) {
    ++generation_;
    return cells_[Index(row, col)];
  }
  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  // Cells [col, 80] of a row are contiguous: panels move whole rows at once.
  Cell* RowCells(int row, int col = 1) { return &At(row, col); }

  void Color(int fore, int back);  // colours of the next prints
  uint8_t attr() const { return attr_; }
  void SetAttr(uint8_t attr) { attr_ = attr; }
  void Locate(int row, int col);  // clamped to the screen
  int row() const { return row_; }
  int col() const { return col_; }

  // Prints CP437 text at the cursor in the current colours, wrapping at column 80. With
  // endLine the cursor then goes to column 1 of the next row; past row 25 the screen scrolls.
  // As on a DOS screen the wrap after column 80 waits for the next character, so a full
  // 80-column line printed without ending it on row 25 does not scroll the screen.
  void Print(std::string_view text, bool endLine);
  void Clear();  // the whole screen blank in the current colours, cursor at (1, 1)

  // The characters of one row as CP437 bytes (80 of them).
  std::string RowText(int row) const;
  // Counts writes, so that backends can tell whether anything changed.
  uint64_t generation() const { return generation_; }

  // A whole screen's cells, row-major: tests and backends compare pages with it.
  const std::array<Cell, kScreenRows * kScreenCols>& cells() const { return cells_; }

 private:
  static int Index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }
  void NextLine();
  void Scroll();
  std::array<Cell, kScreenRows * kScreenCols> cells_;
  uint8_t attr_ = 0x07;
  int row_ = 1;
  int col_ = 1;
  bool wrapPending_ = false;  // column 80 was written; the next character goes on the next row
  uint64_t generation_ = 0;
};

// The Unicode code point shown for a CP437 byte (box drawing, shades, ...).
char32_t Cp437ToUnicode(uint8_t ch);

}  // namespace lorvant
