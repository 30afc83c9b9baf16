// The text-window toolkit on the grid: up to 10 framed panels (handles 1 to 10) with
// save-under, frames in two border styles, a shadow, a centred title, a cursor and colours
// of their own, three print modes and a separator, and the mouse pointer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/backend.h"
#include "screen/grid.h"

namespace lorvant {

struct PanelSpec {
  int row1 = 0, col1 = 0, row2 = 0, col2 = 0;    // the interior, in screen coordinates
  int textFore = kLightGray, textBack = kBlack;  // colours of screen/palette.h
  int frameFore = kLightGray, frameBack = kBlack;
  int highlight = kWhite;
  bool movable = false, closable = false, sizable = false, modal = false;
  int borderStyle = 1;  // 1 single line, 2 double line
  std::string title;
};

class Panels {
 public:
  Panels(Grid& grid, ScreenBackend*& backend) : grid_(grid), backend_(backend) {}
  Panels(const Panels&) = delete;
  Panels& operator=(const Panels&) = delete;

  void PanelsInit();
  void MenusInit();
  // Nothing happens unless the frame and its top-left corner fit: col1 >= 2, row1 >= 3,
  // col2 <= 79, row2 <= 24 (and row1 <= row2, col1 <= col2, handle 1 to 10).
  void PanelOpen(int handle, const PanelSpec& spec);
  void PanelClose(int handle);
  // Row 0 and row height + 1 are the top and bottom border; prints there write on the frame.
  void PanelLocate(int row, int col);
  void PanelColor(int fore, int back);
  // Mode 1: print cut to the row, then the next row (scrolling past the last one);
  // mode -1: the same, the cursor stays after the text; mode 4: centred on the row, then
  // on as in mode 1. A print only writes its own characters: the rest of the row (and the
  // corners, on a border row) stays as it was. Past the last row the interior scrolls up
  // when the next print comes, so that a notice printed on the last row stays whole and the
  // last line of a listing stays in view; a print on a border row never scrolls.
  void PanelPrint(int mode, std::string_view text);
  void PanelSeparator(int row);
  int PanelWidth(int handle) const;
  void PointerShow();
  void PointerHide();
  PointerState PointerPoll();

  bool IsOpen(int handle) const;
  int current() const { return current_; }
  bool pointerShown() const { return pointerShown_; }

  static constexpr int kMaxHandles = 10;

 private:
  struct PanelData {
    bool open = false;
    PanelSpec spec;
    int cursorRow = 1, cursorCol = 1;
    bool scrollPending = false;  // the last row was printed with a line end
    uint8_t attr = 0x07;
    int previous = 0;
    std::vector<Cell> saved;  // the screen under frame and shadow, row by row
  };

  void SaveUnder(PanelData& panel);
  void RestoreUnder(const PanelData& panel);
  void DrawFrame(const PanelData& panel);
  void DrawShadow(const PanelData& panel);
  void DrawTitle(const PanelData& panel);
  void WriteAt(const PanelData& panel, int row, int col, std::string_view text, uint8_t attr);
  void ScrollInterior(const PanelData& panel);
  void LineEnd(PanelData& panel);

  Grid& grid_;
  ScreenBackend*& backend_;
  int current_ = 0;
  bool pointerShown_ = false;
  std::array<PanelData, kMaxHandles + 1> panels_;
};

}  // namespace lorvant
