/*
 * Draws the help panel, adds a usage fault if there is one, waits for a key, then closes the
 * channels and leaves a blank status row. The fault text alone decides between the two exit codes.
 */
#include "app/help.h"

#include <array>
#include <string>
#include <vector>

#include "errors/error_handler.h"
#include "errors/orderly_stop.h"
#include "screen/panel_handles.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "screen/ticks.h"
#include "screen/word_wrap.h"
#include "system/exit_codes.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

// Positions count from the panel, not the screen: row 4, column 10 lands on screen row 9, column
// 14, and row 0 is the top frame line. Mode 4 centres the text, whatever col says: 44 characters
// in 71 columns leave 13 blanks on the left, so screen column 18.
struct HelpLine {
  int row, col, fore, back, mode;
  const char* text;
};

constexpr std::array<HelpLine, 8> kHelpLines{{
    {0, 1, kRed, kLightGray, 4, " Lorvantool v1.0  Purge Utility "},
    {2, 1, kBlue, kLightGray, 4, " Command Line Syntax To Purge Caller Logs : "},
    {4, 10, kBlack, kLightGray, 1, " LorPurge /CallName:NodeNumber:UserNameToPurge"},
    {5, 10, kBlack, kLightGray, 1, " LorPurge /CallDays:NodeNumber:NumberOfDaysToKeep"},
    {9, 1, kBlue, kLightGray, 4, " Command Line Syntax To Purge The Download.txt File : "},
    {11, 10, kBlack, kLightGray, 1, " LorPurge /TextFile:FileNameToPurge"},
    {12, 10, kBlack, kLightGray, 1, " LorPurge /TextName:UserNameToPurge"},
    {13, 10, kBlack, kLightGray, 1, " LorPurge /TextDays:NumberOfDaysToKeep"},
}};

// What was wrong, in white on red on rows 23 and 24 below the panel and its shadow (the
// status line below them counts the wait), broken at words.
void ShowUsageFault(Grid& grid, const std::string& usageFault) {
  std::vector<std::string> lines = BreakAtWords(usageFault, kScreenCols - 2);
  if (lines.size() > 2) lines.resize(2);
  // One line goes on row 24, two on rows 23 and 24. Lines past the second are dropped here, but
  // Notice and the log get the full text.
  int row = 24 - static_cast<int>(lines.size()) + 1;
  grid.Color(kWhite, kRed);
  for (const std::string& line : lines) {
    grid.Locate(row++, 1);
    grid.Print(Center80(line), false);
  }
}

}  // namespace

int ShowHelp(ProgramContext& ctx, const std::string& usageFault) {
  ctx.err.SiteCode = kShowHelpSiteCode;
  ArmErrorHandler(ctx.err, HandlerScope::kPurge);
  Panels& panels = ctx.screen->panels;
  panels.PanelOpen(kHelpPanel, PanelSpec{6, 5, 20, 75, kBlack, kLightGray, kRed, kLightGray, kWhite,
                                         false, false, false, true, 1, ""});
  for (const HelpLine& line : kHelpLines) {
    panels.PanelLocate(line.row, line.col);
    panels.PanelColor(line.fore, line.back);
    panels.PanelPrint(line.mode, line.text);
  }
  if (!usageFault.empty()) {
    ctx.screen->Notice(usageFault);
    // Under the panel, where the sysop looks; an account has the line already.
    if (SomeoneWatches(ctx)) ShowUsageFault(ctx.screen->grid, usageFault);
    LogOrderlyStop(ctx, usageFault, {"command line: " + ctx.commandTail});
  }
  // The wait counts on the status line, so row 25 can be blanked only afterwards. The fault is
  // logged before it, so a run ended while waiting has already passed that step.
  WaitForKey(ctx);
  ctx.channels.CloseAll();
  Grid& grid = ctx.screen->grid;
  grid.Color(kWhite, kBlack);
  grid.Locate(25, 1);
  grid.Print(Center80(""), false);
  grid.Locate(24, 1);
  return usageFault.empty() ? kExitNothingDone : kExitUsage;
}

}  // namespace lorvant
