// The text-window toolkit on the grid: up to 10 framed panels (handles 1 to 10) with
// save-under, frames in two border styles, a shadow, a centred title, a cursor and colours
// of their own, three print modes and a separator, and the mouse pointer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/grid.h"

namespace lorvant {

class ScreenBackend;

struct PanelSpec {
  int row1 = 0, col1 = 0, row2 = 0, col2 = 0;  // the interior, in screen coordinates
  int textFore = 7, textBack = 0;
  int frameFore = 7, frameBack = 0;
  int highlight = 15;
  bool movable = false, closable = false, sizable = false, modal = false;
  int borderStyle = 1;  // 1 single line, 2 double line
  std::string title;
};

struct PointerState {
  int row = 0, col = 0;
  bool left = false, right = false;
};

class Panels {
 public:
  Panels(Grid& grid, ScreenBackend*& backend) : grid_(grid), backend_(backend) {}
  Panels(const Panels&) = delete;
  Panels& operator=(const Panels&) = delete;

  void PanelsInit();
  void MenusInit();
  void PanelOpen(int handle, const PanelSpec& spec);
  void PanelClose(int handle);
  void PanelLocate(int row, int col);
  void PanelColor(int fore, int back);
  // Mode 1: print cut to the row, then the next row (scrolling past the last one);
  // mode -1: the same, the cursor stays after the text; mode 4: centred on the row, then
  // on as in mode 1.
  void PanelPrint(int mode, std::string_view text);
  void PanelSeparator(int row);
  int PanelWidth(int handle) const;
  void PointerShow();
  void PointerHide();
  PointerState PointerPoll();

  bool IsOpen(int handle) const;
  int current() const { return current_; }
  bool pointerShown() const { return pointerShown_; }

 private:
  struct PanelData {
    bool open = false;
    PanelSpec spec;
    int cursorRow = 1, cursorCol = 1;
    // The cursor went past the last interior row: the next print scrolls the interior up
    // first and goes on the last row. Waiting for that print keeps the last row's text
    // visible, and a notice printed on the last row stays where it was put.
    bool scrollPending = false;
    uint8_t attr = 0x07;
    // The screen under frame and shadow: rows savedTop.., columns savedLeft..savedRight.
    int savedTop = 0, savedLeft = 0, savedRight = 0;
    std::vector<Cell> saved;
    int Height() const { return spec.row2 - spec.row1 + 1; }
    int Width() const { return spec.col2 - spec.col1 + 1; }
  };

  PanelData* Current();
  void SaveUnder(PanelData& panel);
  void DrawFrame(const PanelData& panel);
  void DrawShadow(const PanelData& panel);
  void DrawTitle(const PanelData& panel);
  // Writes text on panel row `row` (0 and height + 1 are the borders) from interior column
  // col, cut at the interior's right edge; returns the count written.
  int PutText(const PanelData& panel, int row, int col, std::string_view text);
  void NextRow(PanelData& panel);
  void ScrollInterior(const PanelData& panel);

  Grid& grid_;
  ScreenBackend*& backend_;
  int current_ = 0;
  bool pointerShown_ = false;
  std::array<PanelData, 11> panels_;  // [0] unused: handles are 1 to 10
  std::vector<int> order_;            // open handles, the latest last
};

}  // namespace lorvant
