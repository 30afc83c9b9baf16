#include "scan/undatable_line.h"

#include "errors/orderly_stop.h"
#include "errors/quiet_file_ops.h"
#include "screen/screen.h"
#include "system/exit_codes.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

constexpr std::size_t kScreenWidth = 80;
constexpr std::string_view kKeepHint =
    "--keep-undatable keeps such lines where they are and purges the rest";

// The line's text as far as it fits on one row after its indent.
std::string CutToFit(std::string_view text, std::size_t indent) {
  const std::size_t room = kScreenWidth - indent;
  if (text.size() <= room) return std::string(text);
  return std::string(text.substr(0, room - 3)) + "...";
}

}  // namespace

void ReportUndatableKept(ProgramContext& ctx, int64_t number, std::string_view text) {
  ctx.screen->Report(std::string(kUndatableKeptPrefix).substr(1) + "line " +
                     std::to_string(number) + ": " + std::string(text));
}

void UndatableLineStop(ProgramContext& ctx, const PurgeFiles& files, const UndatableLine& line) {
  ctx.channels.CloseAll();
  int16_t failed = 0;
  DeleteFile(ctx, files.newHost, failed);
  DeleteFile(ctx, files.oldHost, failed);
  const std::string where = files.logPath + " line " + std::to_string(line.number) + ":";
  const std::string text = CutToFit(line.text, 2);
  // The calendar's own message, at the cursor in the colours that are current, as it always
  // stood; then where the date was.
  Grid& grid = ctx.screen->grid;
  for (const std::string& row :
       {std::string(kYearBeforeCalendarText), where, "  " + text, std::string(kKeepHint)}) {
    grid.Print(row, true);
    ctx.screen->Notice(row);
  }
  LogOrderlyStop(ctx, kYearBeforeCalendarText,
                 {where, text, "the log is unchanged", std::string(kKeepHint)});
  ctx.channels.CloseAll();
  EndProgram(kExitUndatableLine);
}

}  // namespace lorvant
