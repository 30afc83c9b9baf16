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

 private:
  struct Panel;
  Grid& grid_;
  ScreenBackend*& backend_;
  int current_ = 0;
  bool pointerShown_ = false;
  struct PanelData {
    bool open = false;
    PanelSpec spec;
    int cursorRow = 1, cursorCol = 1;
    uint8_t attr = 0x07;
    int previous = 0;
    std::vector<Cell> saved;  // the screen under frame and shadow
  };
  std::array<PanelData, 11> panels_;
};

}  // namespace lorvant
