// The totals panel that closes every completed purge, over the same geometry as the
// engine's progress panel. The counts are exact 64-bit integers in plain digits.
#include <string>

#include "purge/output.h"
#include "screen/screen.h"
#include "screen/ticks.h"
#include "system/program_end.h"

namespace lorvant {

namespace {

// The totals go to the account with the final screen, once: they are not reported as well.
void PrintCount(ProgramContext& ctx, const std::string& label, uint64_t count) {
  ctx.screen->panels.PanelPrint(4, label + std::to_string(count));
}

void OpenTotalsPanel(ProgramContext& ctx, bool downloadList, int purgeMode) {
  Panels& panels = ctx.screen->panels;
  PanelSpec spec;
  spec.row1 = downloadList ? 10 : 5;
  spec.col1 = 5;
  spec.row2 = downloadList ? 15 : 22;
  spec.col2 = 75;
  spec.textFore = 6, spec.textBack = 0;
  spec.frameFore = 15, spec.frameBack = 0;
  spec.highlight = 15;
  spec.borderStyle = 2;
  panels.PanelOpen(6, spec);
  panels.PanelLocate(0, 1);
  panels.PanelColor(14, 4);
  panels.PanelPrint(4, PurgeTitle(purgeMode));
  panels.PanelLocate(downloadList ? 7 : 19, 1);
  panels.PanelColor(15, 1);
  panels.PanelPrint(4, kPanelNotice);
}

}  // namespace

void ShowTotals(ProgramContext& ctx, LogEngine engine, int purgeMode,
                std::optional<uint64_t> scanned, uint64_t purged, uint64_t kept) {
  bool downloadList = engine == LogEngine::kDownloadList;
  OpenTotalsPanel(ctx, downloadList, purgeMode);
  Panels& panels = ctx.screen->panels;
  panels.PanelLocate(2, 1);
  panels.PanelColor(14, 0);
  panels.PanelPrint(4, "* TOTALS *");
  panels.PanelColor(15, 0);
  if (downloadList) {
    PrintCount(ctx, "Total Lines Scanned :", scanned.value_or(purged + kept));
    PrintCount(ctx, "Total Lines Purged  :", purged);
    PrintCount(ctx, "Total Lines NOT Purged :", kept);
  } else {
    panels.PanelLocate(4, 1);
    PrintCount(ctx, "Total Lines Purged  :", purged);
    panels.PanelLocate(6, 1);
    PrintCount(ctx, "Total Lines NOT Purged :", kept);
  }
  WaitToBeRead(ctx, 18);
  ctx.screen->grid.Color(15, 0);
  ctx.screen->grid.Locate(24, 1);
  EndProgram(10);
}

}  // namespace lorvant
