#include "app/run_summary.h"

#include <algorithm>

#include "system/dos_path.h"
#include "system/exit_codes.h"
#include "system/program_error.h"
#include "system/trim.h"

namespace lorvant {
namespace {

constexpr const char* kNotReached = "-";

// "MM-DD-YYYY" and "HH:MM:SS" as ISO 8601 local time; "-" when the clock gave no date.
std::string IsoTime(const std::string& date, const std::string& time) {
  if (date.size() != 10) return kNotReached;
  return date.substr(6) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2) + "T" + time;
}

std::string OrNotReached(const std::string& value) {
  return value.empty() ? std::string(kNotReached) : SummaryValue(value);
}

// The log's host path: as the output stage found it, or as the board's name resolves.
std::string LogHost(const ProgramContext& ctx) {
  if (!ctx.run.logHost.empty() || ctx.run.logPath.empty()) return ctx.run.logHost;
  try {
    return ResolveDosPath(ctx, ctx.run.logPath);
  } catch (const ProgramError&) {
    return "";  // an unmapped drive: the summary says so by "-"
  }
}

std::string Count(const RunRecord& run, uint64_t count) {
  return run.counted ? std::to_string(count) : std::string(kNotReached);
}

}  // namespace

std::string SummaryValue(std::string_view value) {
  auto needsQuotes = [](char c) {
    return c == ' ' || c == '"' || c == '=' || static_cast<unsigned char>(c) < 0x20;
  };
  if (!value.empty() && value != kNotReached &&
      std::none_of(value.begin(), value.end(), needsQuotes)) {
    return std::string(value);  // backslashes alone need no quotes: DOS paths stay readable
  }
  std::string quoted = "\"";
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted.append("\\").append(1, c);
    } else if (b < 0x20) {
      // The summary stays one line whatever the command line held.
      static constexpr char kHex[] = "0123456789abcdef";
      quoted.append("\\x").append(1, kHex[b >> 4]).append(1, kHex[b & 15]);
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string SummaryLine(const ProgramContext& ctx, int exitCode) {
  const RunRecord& run = ctx.run;
  std::string line = "lorpurge:";
  auto field = [&line](const char* key, const std::string& value) {
    line.append(" ").append(key).append("=").append(value);
  };
  field("time", IsoTime(run.startDate, run.startTime));
  field("command", OrNotReached(run.command.empty() ? TrimBlanks(ctx.commandTail) : run.command));
  field("dry_run", ctx.mode.dryRun ? "yes" : "no");
  field("log", OrNotReached(run.logPath));
  field("log_host", OrNotReached(LogHost(ctx)));
  field("scanned", Count(run, run.scanned));
  field("purged", Count(run, run.purged));
  field("kept", Count(run, run.kept));
  field("archive", OrNotReached(run.archive));
  // Entries put back count only in a restore that ended with 10 (or would, in a dry run).
  if (run.restored) {
    const bool done = exitCode == kExitPurged || (ctx.mode.dryRun && exitCode == kExitNothingDone);
    field("restored", std::to_string(done ? *run.restored : 0));
  }
  field("exit", std::to_string(exitCode));
  return line;
}

}  // namespace lorvant
