#include "report/totals.h"

#include <string>

#include "commit/output.h"
#include "report/month_table.h"
#include "report/purge_screen.h"
#include "screen/screen.h"
#include "screen/ticks.h"
#include "system/exit_codes.h"
#include "system/program_end.h"

namespace lorvant {

namespace {

// The totals go to the account with the final screen, once: they are not reported as well.
void PrintCount(ProgramContext& ctx, const std::string& label, uint64_t count) {
  ctx.screen->panels.PanelPrint(4, label + std::to_string(count));
}

// The dry run's panel: rows 3 to 22, the totals on the rows the purge has them, then the
// month table from row 7 on.
constexpr int kDryRunTop = 3;
constexpr int kDryRunBottom = 22;
constexpr int kMonthSeparatorRow = 7;
constexpr int kMonthHeadingRow = 8;
constexpr std::size_t kMonthRows = kDryRunBottom - kDryRunTop + 1 - kMonthHeadingRow;

struct PanelRows {
  int top, bottom;
};

PanelRows TotalsRows(const ProgramContext& ctx, bool downloadList) {
  if (ctx.mode.dryRun) return {kDryRunTop, kDryRunBottom};
  return downloadList ? PanelRows{10, 15} : PanelRows{5, 22};
}

// The purge's own panel, over the rows of the totals.
void OpenTotalsPanel(ProgramContext& ctx, bool downloadList, PurgeMode purgeMode) {
  const PanelRows rows = TotalsRows(ctx, downloadList);
  OpenPurgePanel(ctx, rows.top, rows.bottom, purgeMode);
}

// One month row in its colours: the kept cells light cyan and the purged ones yellow, as the
// scan shows " Keep > " and " Purge > ".
void PrintMonthRow(Panels& panels, const MonthTable& table, const MonthRow& row) {
  const std::string text = MonthRowText(table, row);
  const std::size_t bars = static_cast<std::size_t>(table.labelWidth);
  panels.PanelColor(kWhite, kBlack);
  panels.PanelPrint(-1, text.substr(0, bars));
  panels.PanelColor(kLightCyan, kBlack);
  panels.PanelPrint(-1, row.keptBar);
  panels.PanelColor(kYellow, kBlack);
  panels.PanelPrint(-1, row.purgedBar);
  panels.PanelColor(kWhite, kBlack);
  panels.PanelPrint(1, text.substr(bars + row.keptBar.size() + row.purgedBar.size()));
}

// The entries by month below the totals, oldest first, bars scaled to the panel's width.
void DrawMonthTable(ProgramContext& ctx, bool downloadList) {
  Panels& panels = ctx.screen->panels;
  const MonthTable table =
      BuildMonthTable(ctx.run.months, panels.PanelWidth(kPurgePanel), kMonthRows);
  panels.PanelSeparator(kMonthSeparatorRow);
  panels.PanelLocate(kMonthSeparatorRow, 1);
  panels.PanelColor(kYellow, kBlack);
  panels.PanelPrint(4, downloadList ? " Lines by month " : " Calls by month ");
  panels.PanelLocate(kMonthHeadingRow, 1);
  panels.PanelColor(kWhite, kBlack);
  panels.PanelPrint(1, MonthHeadingText(table));
  for (const MonthRow& row : table.rows) PrintMonthRow(panels, table, row);
}

}  // namespace

int ShowTotals(ProgramContext& ctx, LogEngine engine, PurgeMode purgeMode,
               std::optional<uint64_t> scanned, uint64_t purged, uint64_t kept) {
  bool downloadList = engine == LogEngine::kDownloadList;
  OpenTotalsPanel(ctx, downloadList, purgeMode);
  Panels& panels = ctx.screen->panels;
  panels.PanelLocate(2, 1);
  panels.PanelColor(kYellow, kBlack);
  panels.PanelPrint(4, "* TOTALS *");
  panels.PanelColor(kWhite, kBlack);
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
  if (ctx.mode.dryRun) DrawMonthTable(ctx, downloadList);
  WaitToBeRead(ctx, 18);
  ctx.screen->grid.Color(kWhite, kBlack);
  ctx.screen->grid.Locate(24, 1);
  return ctx.mode.dryRun ? kExitNothingDone : kExitPurged;
}

}  // namespace lorvant
