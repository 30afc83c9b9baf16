#include "screen/panels.h"

#include <algorithm>
#include <utility>

#include "screen/backend.h"
#include "system/trim.h"

namespace lorvant {
namespace {

// The two border sets, in the order top-left, line, top-right, side, fill, side,
// bottom-left, line, bottom-right, left tee, line, right tee.
constexpr std::string_view kSingleBorder = "\xDA\xC4\xBF\xB3 \xB3\xC0\xC4\xD9\xC3\xC4\xB4";
constexpr std::string_view kDoubleBorder = "\xC9\xCD\xBB\xBA \xBA\xC8\xCD\xBC\xCC\xCD\xB9";
enum BorderPart {
  kTopLeft = 0,
  kTop = 1,
  kTopRight = 2,
  kSide = 3,
  kBottomLeft = 6,
  kBottom = 7,
  kBottomRight = 8,
  kLeftTee = 9,
  kTeeLine = 10,
  kRightTee = 11
};

constexpr uint8_t kShadowAttr = 0x08;  // dark grey on black

uint8_t Border(const PanelSpec& spec, BorderPart part) {
  return static_cast<uint8_t>((spec.borderStyle == 2 ? kDoubleBorder : kSingleBorder)[part]);
}

int Height(const PanelSpec& spec) { return spec.row2 - spec.row1 + 1; }
int Width(const PanelSpec& spec) { return spec.col2 - spec.col1 + 1; }

// What lies under a panel: its frame and the shadow two columns to the right and one row
// below, clipped at the screen's edge.
struct Area {
  int top, left, bottom, right;
};
Area UnderArea(const PanelSpec& spec) {
  return {spec.row1 - 1, spec.col1 - 1, std::min(kScreenRows, spec.row2 + 2),
          std::min(kScreenCols, spec.col2 + 3)};
}

bool Fits(const PanelSpec& spec) {
  return spec.col1 >= 2 && spec.row1 >= 3 && spec.col2 <= 79 && spec.row2 <= 24 &&
         spec.row1 <= spec.row2 && spec.col1 <= spec.col2;
}

// The column (from 1) where text of length n starts when centred in width columns: an odd
// blank goes to the right, as in CenterIn.
int CentredColumn(int width, std::size_t n) {
  int d = width - static_cast<int>(n);
  return d > 0 ? 1 + d / 2 : 1;
}

}  // namespace

void Panels::PanelsInit() {
  for (PanelData& panel : panels_) panel = PanelData{};
  current_ = 0;
}

void Panels::MenusInit() { pointerShown_ = false; }

void Panels::PanelOpen(int handle, const PanelSpec& spec) {
  if (handle < 1 || handle > kMaxHandles || !Fits(spec)) return;
  PanelClose(handle);
  PanelData& panel = panels_[handle];
  panel = PanelData{};
  panel.spec = spec;
  SaveUnder(panel);
  DrawFrame(panel);
  DrawShadow(panel);
  DrawTitle(panel);
  panel.open = true;
  panel.attr = MakeAttr(spec.textFore, spec.textBack);
  panel.previous = current_;
  current_ = handle;
}

void Panels::PanelClose(int handle) {
  if (!IsOpen(handle)) return;
  PanelData& panel = panels_[handle];
  RestoreUnder(panel);
  // Panels opened on top of this one fall back to what this one fell back to.
  for (PanelData& other : panels_) {
    if (other.open && other.previous == handle) other.previous = panel.previous;
  }
  if (current_ == handle) current_ = panel.previous;
  panel = PanelData{};
}

void Panels::PanelLocate(int row, int col) {
  if (current_ == 0) return;
  PanelData& panel = panels_[current_];
  panel.cursorRow = std::clamp(row, 0, Height(panel.spec) + 1);
  panel.cursorCol = std::clamp(col, 1, Width(panel.spec) + 1);
  panel.scrollPending = false;
}

void Panels::PanelColor(int fore, int back) {
  if (current_ != 0) panels_[current_].attr = MakeAttr(fore, back);
}

void Panels::PanelPrint(int mode, std::string_view text) {
  if (current_ == 0) return;
  PanelData& panel = panels_[current_];
  int width = Width(panel.spec);
  if (panel.scrollPending) {
    ScrollInterior(panel);
    panel.scrollPending = false;
  }
  int col = mode == 4 ? CentredColumn(width, text.size()) : panel.cursorCol;
  std::string_view shown = text.substr(0, static_cast<std::size_t>(width - col + 1));
  WriteAt(panel, panel.cursorRow, col, shown, panel.attr);
  if (mode == -1) {
    panel.cursorCol = col + static_cast<int>(shown.size());
  } else {
    LineEnd(panel);
  }
}

void Panels::PanelSeparator(int row) {
  if (current_ == 0) return;
  const PanelData& panel = panels_[current_];
  const PanelSpec& spec = panel.spec;
  if (row < 0 || row > Height(spec) + 1) return;
  std::string line(static_cast<std::size_t>(Width(spec)),
                   static_cast<char>(Border(spec, kTeeLine)));
  line.insert(line.begin(), static_cast<char>(Border(spec, kLeftTee)));
  line.push_back(static_cast<char>(Border(spec, kRightTee)));
  WriteAt(panel, row, 0, line, MakeAttr(spec.frameFore, spec.frameBack));
}

int Panels::PanelWidth(int handle) const {
  return IsOpen(handle) ? Width(panels_[handle].spec) : 0;
}

void Panels::PointerShow() { pointerShown_ = true; }

void Panels::PointerHide() { pointerShown_ = false; }

PointerState Panels::PointerPoll() { return backend_ ? backend_->PollMouse() : PointerState{}; }

bool Panels::IsOpen(int handle) const {
  return handle >= 1 && handle <= kMaxHandles && panels_[handle].open;
}

void Panels::SaveUnder(PanelData& panel) {
  Area area = UnderArea(panel.spec);
  panel.saved.clear();
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int col = area.left; col <= area.right; ++col) {
      panel.saved.push_back(std::as_const(grid_).At(row, col));
    }
  }
}

void Panels::RestoreUnder(const PanelData& panel) {
  Area area = UnderArea(panel.spec);
  auto cell = panel.saved.begin();
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int col = area.left; col <= area.right; ++col) grid_.At(row, col) = *cell++;
  }
}

void Panels::DrawFrame(const PanelData& panel) {
  const PanelSpec& spec = panel.spec;
  uint8_t frame = MakeAttr(spec.frameFore, spec.frameBack);
  uint8_t text = MakeAttr(spec.textFore, spec.textBack);
  int top = spec.row1 - 1, bottom = spec.row2 + 1, left = spec.col1 - 1, right = spec.col2 + 1;
  grid_.At(top, left) = {Border(spec, kTopLeft), frame};
  grid_.At(top, right) = {Border(spec, kTopRight), frame};
  grid_.At(bottom, left) = {Border(spec, kBottomLeft), frame};
  grid_.At(bottom, right) = {Border(spec, kBottomRight), frame};
  for (int col = spec.col1; col <= spec.col2; ++col) {
    grid_.At(top, col) = {Border(spec, kTop), frame};
    grid_.At(bottom, col) = {Border(spec, kBottom), frame};
  }
  for (int row = spec.row1; row <= spec.row2; ++row) {
    grid_.At(row, left) = {Border(spec, kSide), frame};
    grid_.At(row, right) = {Border(spec, kSide), frame};
    for (int col = spec.col1; col <= spec.col2; ++col) grid_.At(row, col) = {' ', text};
  }
}

// The frame as if lifted off the screen: the two columns to its right from its second row
// down, and the row below it from its third column on, darkened with their characters kept.
void Panels::DrawShadow(const PanelData& panel) {
  const PanelSpec& spec = panel.spec;
  int top = spec.row1 - 1, bottom = spec.row2 + 1, left = spec.col1 - 1, right = spec.col2 + 1;
  auto shade = [this](int row, int col) {
    if (row <= kScreenRows && col <= kScreenCols) grid_.At(row, col).attr = kShadowAttr;
  };
  for (int row = top + 1; row <= bottom + 1; ++row) {
    shade(row, right + 1);
    shade(row, right + 2);
  }
  for (int col = left + 2; col <= right; ++col) shade(bottom + 1, col);
}

void Panels::DrawTitle(const PanelData& panel) {
  const PanelSpec& spec = panel.spec;
  if (TrimBlanks(spec.title).empty()) return;
  std::string title = " " + spec.title + " ";
  int width = Width(spec);
  int col = CentredColumn(width, title.size());
  title.resize(std::min(title.size(), static_cast<std::size_t>(width)));
  WriteAt(panel, 0, col, title, MakeAttr(spec.highlight, spec.frameBack));
}

// Writes text on panel row row from panel column col (0 is the left border).
void Panels::WriteAt(const PanelData& panel, int row, int col, std::string_view text,
                     uint8_t attr) {
  grid_.Put(panel.spec.row1 - 1 + row, panel.spec.col1 - 1 + col, text, attr);
}

void Panels::ScrollInterior(const PanelData& panel) {
  const PanelSpec& spec = panel.spec;
  grid_.ScrollUp(spec.row1, spec.col1, spec.row2, spec.col2,
                 MakeAttr(spec.textFore, spec.textBack));
}

// After a print that ends its line: column 1 of the next row. From the last interior row
// the scroll waits for the next print; the bottom border keeps the cursor (no scrolling).
void Panels::LineEnd(PanelData& panel) {
  int height = Height(panel.spec);
  panel.cursorCol = 1;
  if (panel.cursorRow == height) {
    panel.scrollPending = true;
  } else if (panel.cursorRow < height) {
    ++panel.cursorRow;
  }
}

}  // namespace lorvant
