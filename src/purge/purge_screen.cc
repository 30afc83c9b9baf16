/*
 * Draws what a purge shows while it runs. The header goes straight to the grid, the frame and the
 * judged entries through the panels. Opening the panel leaves the cursor on its first row, where
 * the entries then start.
 */
#include "purge/purge_screen.h"

#include "purge/output.h"
#include "screen/screen.h"
#include "screen/status.h"

namespace lorvant {

void DrawPurgeHeader(ProgramContext& ctx) {
  Grid& grid = ctx.screen->grid;
  grid.Color(15, 1);
  grid.Locate(1, 1);
  grid.Print(Center80("Lorvantool v1.0   Purge Caller(x) Log"), true);
}

void OpenPurgePanel(ProgramContext& ctx, int row1, int row2, int purgeMode) {
  Panels& panels = ctx.screen->panels;
  PanelSpec spec;
  spec.row1 = row1;
  spec.col1 = 5;
  spec.row2 = row2;
  spec.col2 = 75;
  spec.textFore = 6;
  spec.textBack = 0;
  spec.frameFore = 15;
  spec.frameBack = 0;
  spec.highlight = 15;
  spec.borderStyle = 2;
  panels.PanelOpen(kPurgePanel, spec);
  panels.PanelLocate(0, 1);
  panels.PanelColor(14, 4);
  panels.PanelPrint(4, PurgeTitle(purgeMode));
  // Row 0 is the top border, so the bottom one comes after row2 - row1 + 1 text rows: rows 10 to
  // 15 give 7.
  panels.PanelLocate(row2 - row1 + 2, 1);
  panels.PanelColor(15, 1);
  panels.PanelPrint(4, PanelNotice(ctx));
  panels.PanelColor(15, 0);
  panels.PanelLocate(1, 1);
}

EntryPrinter::EntryPrinter(ProgramContext& ctx) : screen_(*ctx.screen) { text_.reserve(256); }

void EntryPrinter::Show(bool purged, std::string_view entry) {
  Panels& panels = screen_.panels;
  panels.PanelColor(purged ? 14 : 11, 0);
  // Reuses the buffer: at most 9 characters of label and 128 of entry fit the 256 reserved.
  text_.assign(purged ? " Purge > " : " Keep > ");
  // The panel shows 71 columns; a longer entry need not be copied whole.
  text_.append(entry.substr(0, 128));
  panels.PanelPrint(1, text_);
  screen_.Show();
}

}  // namespace lorvant
