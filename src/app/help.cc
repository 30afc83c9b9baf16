/*
 * Draws the help panel line by line from a table, reports and logs a usage fault if there is one,
 * waits for a key, then closes the channels, clears the status row and ends the program. The fault
 * is recorded before the wait, so it does not depend on the wait finishing.
 */
#include "app/help.h"

#include <array>

#include "errors/error_handler.h"
#include "errors/orderly_stop.h"
#include "screen/panel_handles.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "system/exit_codes.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

struct HelpLine {
  int row, col, fore, back, mode;
  const char* text;
};

// Positions count from the panel's frame, whose top is row 0: row 4, column 10 lands on screen row
// 9, column 14. Mode 4 centres the text, whatever its column says; mode 1 starts at the column
// given.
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

}  // namespace

void ShowHelp(ProgramContext& ctx, const std::string& usageFault) {
  ctx.err.SiteCode = kShowHelpSiteCode;
  ArmErrorHandler(ctx, HandlerScope::kPurge);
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
    LogOrderlyStop(ctx, usageFault, {"command line: " + ctx.commandTail});
  }
  WaitForKey(ctx);
  ctx.channels.CloseAll();
  Grid& grid = ctx.screen->grid;
  grid.Color(kWhite, kBlack);
  grid.Locate(25, 1);
  grid.Print(Center80(""), false);
  // The cursor must not stay on the blanked status row.
  grid.Locate(24, 1);
  EndProgram(usageFault.empty() ? kExitNothingDone : kExitUsage);
}

}  // namespace lorvant
