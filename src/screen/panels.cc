#include "screen/panels.h"

#include <algorithm>
#include <utility>

#include "screen/backend.h"

namespace lorvant {

namespace {

constexpr int kMaxHandle = 10;
constexpr uint8_t kShadowAttr = 0x08;  // dark grey on black

// The frame sets in CP437, in the order top-left, top, top-right, left, fill, right,
// bottom-left, bottom, bottom-right, left tee, line, right tee.
constexpr char kSingleBorder[] = "\xDA\xC4\xBF\xB3 \xB3\xC0\xC4\xD9\xC3\xC4\xB4";
constexpr char kDoubleBorder[] = "\xC9\xCD\xBB\xBA \xBA\xC8\xCD\xBC\xCC\xCD\xB9";

uint8_t BorderChar(int style, int index) {
  const char* set = style == 2 ? kDoubleBorder : kSingleBorder;
  return static_cast<uint8_t>(set[index]);
}

bool ValidHandle(int handle) { return handle >= 1 && handle <= kMaxHandle; }

bool Placeable(const PanelSpec& spec) {
  return spec.col1 >= 2 && spec.row1 >= 3 && spec.col2 <= kScreenCols - 1 &&
         spec.row2 <= kScreenRows - 1 && spec.row2 >= spec.row1 && spec.col2 >= spec.col1;
}

// One row of a frame: left, middle repeated, right, from column left to right.
void DrawRow(Grid& grid, int row, int left, int right, uint8_t l, uint8_t m, uint8_t r,
             uint8_t attr) {
  Cell* cells = grid.RowCells(row, left);
  const int count = right - left + 1;
  cells[0] = Cell{l, attr};
  std::fill(cells + 1, cells + count - 1, Cell{m, attr});
  cells[count - 1] = Cell{r, attr};
}

}  // namespace

void Panels::PanelsInit() {
  for (PanelData& panel : panels_) panel = PanelData{};
  order_.clear();
  current_ = 0;
}

void Panels::MenusInit() { pointerShown_ = false; }

Panels::PanelData* Panels::Current() {
  return ValidHandle(current_) && panels_[current_].open ? &panels_[current_] : nullptr;
}

bool Panels::IsOpen(int handle) const { return ValidHandle(handle) && panels_[handle].open; }

int Panels::PanelWidth(int handle) const { return IsOpen(handle) ? panels_[handle].Width() : 0; }

void Panels::PanelOpen(int handle, const PanelSpec& spec) {
  if (!ValidHandle(handle) || !Placeable(spec)) return;
  if (panels_[handle].open) PanelClose(handle);
  PanelData& panel = panels_[handle];
  panel.spec = spec;
  SaveUnder(panel);
  DrawFrame(panel);
  DrawShadow(panel);
  DrawTitle(panel);
  panel.open = true;
  panel.cursorRow = 1;
  panel.cursorCol = 1;
  panel.attr = MakeAttr(spec.textFore, spec.textBack);
  order_.push_back(handle);
  current_ = handle;
}

// The frame's rectangle and the shadow's (one row lower, two columns further right).
void Panels::SaveUnder(PanelData& panel) {
  const PanelSpec& s = panel.spec;
  panel.savedTop = s.row1 - 1;
  panel.savedLeft = s.col1 - 1;
  panel.savedRight = std::min(s.col2 + 3, kScreenCols);
  const int bottom = std::min(s.row2 + 2, kScreenRows);
  const int width = panel.savedRight - panel.savedLeft + 1;
  panel.saved.clear();
  panel.saved.reserve(static_cast<std::size_t>(width * (bottom - panel.savedTop + 1)));
  for (int row = panel.savedTop; row <= bottom; ++row) {
    const Cell* cells = &std::as_const(grid_).At(row, panel.savedLeft);
    panel.saved.insert(panel.saved.end(), cells, cells + width);
  }
}

void Panels::DrawFrame(const PanelData& panel) {
  const PanelSpec& s = panel.spec;
  const uint8_t frame = MakeAttr(s.frameFore, s.frameBack);
  const uint8_t text = MakeAttr(s.textFore, s.textBack);
  const int style = s.borderStyle;
  const int left = s.col1 - 1, right = s.col2 + 1;
  DrawRow(grid_, s.row1 - 1, left, right, BorderChar(style, 0), BorderChar(style, 1),
          BorderChar(style, 2), frame);
  for (int row = s.row1; row <= s.row2; ++row) {
    Cell* cells = grid_.RowCells(row, left);
    cells[0] = Cell{BorderChar(style, 3), frame};
    std::fill(cells + 1, cells + 1 + panel.Width(), Cell{' ', text});
    cells[panel.Width() + 1] = Cell{BorderChar(style, 5), frame};
  }
  DrawRow(grid_, s.row2 + 1, left, right, BorderChar(style, 6), BorderChar(style, 7),
          BorderChar(style, 8), frame);
}

// Dark grey on black over what is there, characters kept: the two columns right of the
// frame from its second row down to the row below it, and that row from the frame's third
// column on.
void Panels::DrawShadow(const PanelData& panel) {
  const PanelSpec& s = panel.spec;
  const int top = s.row1, bottom = std::min(s.row2 + 2, kScreenRows);
  const int left = s.col1 + 1, right = std::min(s.col2 + 3, kScreenCols);
  for (int row = top; row <= bottom; ++row) {
    const int from = row == s.row2 + 2 ? left : s.col2 + 2;
    for (int col = from; col <= right; ++col) grid_.At(row, col).attr = kShadowAttr;
  }
}

void Panels::DrawTitle(const PanelData& panel) {
  const PanelSpec& s = panel.spec;
  if (s.title.find_first_not_of(' ') == std::string::npos) return;
  std::string text = " " + s.title + " ";
  if (static_cast<int>(text.size()) > panel.Width()) text.resize(panel.Width());
  const int start = s.col1 + (panel.Width() - static_cast<int>(text.size())) / 2;
  const uint8_t attr = MakeAttr(s.highlight, s.frameBack);
  Cell* cells = grid_.RowCells(s.row1 - 1, start);
  for (std::size_t i = 0; i < text.size(); ++i) {
    cells[i] = Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

void Panels::PanelClose(int handle) {
  if (!IsOpen(handle)) return;
  PanelData& panel = panels_[handle];
  const int width = panel.savedRight - panel.savedLeft + 1;
  const int rows = static_cast<int>(panel.saved.size()) / width;
  for (int i = 0; i < rows; ++i) {
    const Cell* from = panel.saved.data() + static_cast<std::size_t>(i * width);
    std::copy(from, from + width, grid_.RowCells(panel.savedTop + i, panel.savedLeft));
  }
  panel = PanelData{};
  order_.erase(std::remove(order_.begin(), order_.end(), handle), order_.end());
  if (current_ == handle) current_ = order_.empty() ? 0 : order_.back();
}

void Panels::PanelLocate(int row, int col) {
  PanelData* panel = Current();
  if (!panel) return;
  panel->cursorRow = std::clamp(row, 0, panel->Height() + 1);
  panel->cursorCol = std::clamp(col, 1, panel->Width() + 1);
  panel->scrollPending = false;
}

void Panels::PanelColor(int fore, int back) {
  if (PanelData* panel = Current()) panel->attr = MakeAttr(fore, back);
}

int Panels::PutText(const PanelData& panel, int row, int col, std::string_view text) {
  const int room = panel.Width() - col + 1;
  const int count = std::clamp(static_cast<int>(text.size()), 0, std::max(room, 0));
  if (count == 0) return 0;
  Cell* cells = grid_.RowCells(panel.spec.row1 - 1 + row, panel.spec.col1 - 1 + col);
  for (int i = 0; i < count; ++i) cells[i] = Cell{static_cast<uint8_t>(text[i]), panel.attr};
  return count;
}

void Panels::PanelPrint(int mode, std::string_view text) {
  PanelData* panel = Current();
  if (!panel) return;
  if (panel->scrollPending) {
    ScrollInterior(*panel);
    panel->scrollPending = false;
  }
  if (mode == 4) {
    const int length = std::min(static_cast<int>(text.size()), panel->Width());
    PutText(*panel, panel->cursorRow, 1 + (panel->Width() - length) / 2, text);
    NextRow(*panel);
    return;
  }
  const int written = PutText(*panel, panel->cursorRow, panel->cursorCol, text);
  if (mode == -1) {
    panel->cursorCol += written;
  } else {
    NextRow(*panel);
  }
}

// Column 1 of the next row. Past the last interior row the cursor stays on the last row
// and the interior scrolls up before the next print; from the bottom border it goes nowhere.
void Panels::NextRow(PanelData& panel) {
  panel.cursorCol = 1;
  if (panel.cursorRow < panel.Height()) {
    ++panel.cursorRow;
  } else if (panel.cursorRow == panel.Height()) {
    panel.scrollPending = true;
  }
}

// One block move per row keeps a scan that prints a line per log entry cheap.
void Panels::ScrollInterior(const PanelData& panel) {
  const PanelSpec& s = panel.spec;
  const std::size_t width = static_cast<std::size_t>(panel.Width());
  for (int row = s.row1; row < s.row2; ++row) {
    const Cell* below = &std::as_const(grid_).At(row + 1, s.col1);
    std::copy(below, below + width, grid_.RowCells(row, s.col1));
  }
  Cell* last = grid_.RowCells(s.row2, s.col1);
  std::fill(last, last + width, Cell{' ', MakeAttr(s.textFore, s.textBack)});
}

void Panels::PanelSeparator(int row) {
  PanelData* panel = Current();
  if (!panel || row < 0 || row > panel->Height() + 1) return;
  const PanelSpec& s = panel->spec;
  const int style = s.borderStyle;
  DrawRow(grid_, s.row1 - 1 + row, s.col1 - 1, s.col2 + 1, BorderChar(style, 9),
          BorderChar(style, 10), BorderChar(style, 11), MakeAttr(s.frameFore, s.frameBack));
}

void Panels::PointerShow() { pointerShown_ = true; }

void Panels::PointerHide() { pointerShown_ = false; }

PointerState Panels::PointerPoll() { return backend_ ? backend_->PollMouse() : PointerState{}; }

}  // namespace lorvant
