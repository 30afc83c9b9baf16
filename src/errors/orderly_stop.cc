/*
 * Writes a stop's entry through ErrorLogEntry and, for EndOrderlyStop, ends the program.
 */
#include "errors/orderly_stop.h"

#include "errors/error_log.h"
#include "errors/error_texts.h"
#include "system/program_end.h"

namespace lorvant {

void LogOrderlyStop(ProgramContext& ctx, const std::string& message,
                    const std::vector<std::string>& details) {
  ErrorLogEntry log(ctx);
  log.Heading();
  log.Append(message);
  log.Append("  " + ErrorCodeLine(ctx.err));
  for (const std::string& line : details) log.Append("  " + line);
}

void EndOrderlyStop(ProgramContext& ctx, int exitCode, const std::string& message,
                    const std::vector<std::string>& details) {
  LogOrderlyStop(ctx, message, details);
  // Comes after the entry, because ErrorLogEntry opens the log on one of these channels and does
  // not close it itself.
  ctx.channels.CloseAll();
  EndProgram(exitCode);
}

}  // namespace lorvant
