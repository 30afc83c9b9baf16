// The two notices a purge shows when the board is not set up.
#include <string>

#include "screen/screen.h"
#include "screen/status.h"
#include "screen/ticks.h"
#include "system/trim.h"

namespace lorvant {

namespace {

// Gives an empty string when no Record function is set, so a notice is still drawn without its
// texts.
std::string TextRecord(ProgramContext& ctx, double n) {
  return ctx.texts.Record ? ctx.texts.Record(n) : std::string();
}

// Blanks that serve the screen layout are trimmed here, and a line with nothing else is not
// reported.
void ReportLine(ProgramContext& ctx, std::string_view line) {
  const std::string trimmed = TrimBlanks(line);
  if (!trimmed.empty()) ctx.screen->Report(trimmed);
}

// The interior is 8 rows by 61 columns. No title is set, so the highlight colour does not show.
PanelSpec NoNodeConfigSpec() {
  PanelSpec spec;
  spec.row1 = 9;
  spec.col1 = 10;
  spec.row2 = 16;
  spec.col2 = 70;
  spec.textFore = 0;
  spec.textBack = 7;
  spec.frameFore = 4;
  spec.frameBack = 7;
  spec.highlight = 15;
  spec.modal = true;
  spec.borderStyle = 1;
  return spec;
}

}  // namespace

// Writes straight to the cleared grid, without a panel, so what stood on the screen before is not
// restored.
void MissingFileNotice(ProgramContext& ctx, std::string_view path) {
  Grid& grid = ctx.screen->grid;
  grid.Color(15, 0);
  grid.Clear();
  const std::string first = TextRecord(ctx, 102);
  const std::string second = "  " + UpperCase(path) + " " + TextRecord(ctx, 87);
  grid.Print(first, true);
  grid.Print(second, true);
  ReportLine(ctx, first);
  ReportLine(ctx, second);
  Sound(ctx, 1500, 20);
  WaitTicks(ctx, 16);
  Sound(ctx, 1000, 10);
  WaitTicks(ctx, 16);
  WaitTicks(ctx, 16);
}

// A record wider than the 61 interior columns is cut at the panel's edge.
void NoNodeConfigPanel(ProgramContext& ctx) {
  ctx.err.SiteCode = 2;
  if (ctx.texts.Open) ctx.texts.Open();
  Panels& panels = ctx.screen->panels;
  panels.PanelOpen(1, NoNodeConfigSpec());
  // The added blank counts when the heading is centred: 10 characters become 11, so the start is
  // column 1 + 50 / 2 = 26.
  const std::string heading = TextRecord(ctx, 211) + " ";
  panels.PanelLocate(0, 1);
  panels.PanelColor(4, 7);
  panels.PanelPrint(4, heading);
  ReportLine(ctx, heading);
  panels.PanelColor(0, 7);
  for (int k = 0; k <= 2; ++k) {
    const std::string line = TextRecord(ctx, 212 + k);
    panels.PanelLocate(2 + k, 1);
    panels.PanelPrint(4, line);
    ReportLine(ctx, line);
  }
  panels.PanelSeparator(7);
  const std::string last = TextRecord(ctx, 49);
  // Row 8 is the last interior row, so the scroll this print makes due stays pending while the key
  // is awaited. Mode 4 ignores column 13.
  panels.PanelLocate(8, 13);
  panels.PanelPrint(4, last);
  ReportLine(ctx, last);
  WaitForKey(ctx);
  panels.PanelClose(1);
}

}  // namespace lorvant
