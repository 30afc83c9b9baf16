// The "Status" panel and its 49-cell gauge, kept up to date by the file copy.
#include <cmath>
#include <string>

#include "screen/screen.h"
#include "screen/status.h"

namespace lorvant {

namespace {

constexpr int kStatusHandle = 6;
constexpr int kGaugeCells = 49;

// CP437: double top and bottom lines with single corners, the scale on the top one.
const std::string kGaugeTop =
    "\xD5\xCD 0% " + std::string(19, '\xCD') + " 50% " + std::string(18, '\xCD') + " 100% \xCD\xB8";
const std::string kGaugeBody = "\xB3" + std::string(54, ' ') + "\xB3";
const std::string kGaugeBottom = "\xD4" + std::string(54, '\xCD') + "\xBE";
constexpr char kEmptyCell = '\xB1';
constexpr char kFilledCell = '\xB0';

PanelSpec StatusSpec() {
  PanelSpec spec;
  spec.row1 = 10;
  spec.col1 = 10;
  spec.row2 = 14;
  spec.col2 = 69;
  spec.textFore = 7;
  spec.textBack = 0;
  spec.frameFore = 1;
  spec.frameBack = 0;
  spec.highlight = 11;
  spec.modal = true;
  spec.borderStyle = 2;
  spec.title = "Status";
  return spec;
}

// Halves go to the even neighbour, as the arithmetic unit rounds by default.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

void ProgressPanelOpen(ProgramContext& ctx) {
  Panels& panels = ctx.screen->panels;
  panels.PanelOpen(kStatusHandle, StatusSpec());
  panels.PanelColor(15, 0);
  const std::string* lines[] = {&kGaugeTop, &kGaugeBody, &kGaugeBottom};
  for (int row = 2; row <= 4; ++row) {
    panels.PanelLocate(row, 3);
    panels.PanelPrint(1, *lines[row - 2]);
  }
  panels.PanelLocate(3, 6);
  panels.PanelColor(7, 1);
  panels.PanelPrint(1, std::string(kGaugeCells, kEmptyCell));
  panels.PanelColor(4, 0);
}

void ProgressUpdate(ProgramContext& ctx, int16_t done, int16_t total, int16_t barCells) {
  ctx.err.SiteCode = 1;
  // A zero Total (a source emptied under the copy) reads as nothing done.
  const int percent = total > 0 ? RoundHalfEven(static_cast<double>(done) / total * 100) : 0;
  const int cells = std::max(RoundHalfEven(percent * static_cast<double>(barCells) / 100), 0);
  Panels& panels = ctx.screen->panels;
  panels.PanelColor(12, 0);
  panels.PanelLocate(3, 6);
  panels.PanelPrint(1, std::string(static_cast<std::size_t>(cells), kFilledCell));
  panels.PanelColor(15, 0);
  panels.PanelLocate(5, 27);
  panels.PanelPrint(-1, std::to_string(percent) + "% Done");
}

}  // namespace lorvant
