/*
 * Checks the exact text of the run's summary line and of a single value within it. A table pairs
 * exit codes with functions that fill a context as far as such a run would get. One parameterised
 * test sets the clock and command, applies the function and compares the whole line. Two further
 * tests cover the quoting of values and the host path worked out from the drive mapping. Each test
 * builds its own data, so they can run in any order.
 */
#include "app/run_summary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "system/exit_codes.h"

namespace lorvant {
namespace {

// How far a run got before it ended with its exit code.
struct SummaryCase {
  const char* name;
  int exitCode;
  // Runs after the start time and command are set. An empty function leaves the run's other fields
  // at their defaults, which have to print as "-".
  std::function<void(ProgramContext&)> reached;
  // Compared as the whole rest of the line, so a field added, dropped or moved fails every case.
  const char* expectedAfterCommand;  // the fields after "command=..."
};

// Sets the host path outright, so these cases need no drive mapping in the environment.
void LogNamed(ProgramContext& ctx) {
  ctx.run.logPath = "C:\\PCB\\MAIN\\DOWNLOAD.TXT";
  ctx.run.logHost = "/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT";
}

void Scanned(ProgramContext& ctx) {
  LogNamed(ctx);
  // The cases that leave this unset expect "-" for all three counts.
  ctx.run.counted = true;
  // The counts add up (2 + 3 = 5) and all differ, so two swapped fields would show.
  ctx.run.scanned = 5, ctx.run.purged = 2, ctx.run.kept = 3;
}

class SummaryLineTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryLineTest, TellsHowFarTheRunGotInFieldsThatAreAlwaysThere) {
  ProgramContext ctx;
  // Given month first, but expected year first and joined to the time: 2026-12-21T10:00:00.
  ctx.run.startDate = "12-21-2026";
  ctx.run.startTime = "10:00:00";
  ctx.commandTail = "/TextDays:30";
  GetParam().reached(ctx);
  EXPECT_EQ(SummaryLine(ctx, GetParam().exitCode),
            std::string("lorpurge: time=2026-12-21T10:00:00 command=/TextDays:30 ") +
                GetParam().expectedAfterCommand);
}

// The last argument names each case after its first field, so those names must be unique and hold
// only letters, digits or underscores. The signal case adds 15 to the base and expects 143, which
// fixes the base at 128.
INSTANTIATE_TEST_SUITE_P(
    ExitCodes, SummaryLineTest,
    ::testing::Values(
        SummaryCase{"HelpShown", kExitNothingDone, [](ProgramContext&) {},
                    "dry_run=no log=- log_host=- scanned=- purged=- kept=- archive=- exit=0"},
        SummaryCase{"DryRun", kExitNothingDone,
                    [](ProgramContext& ctx) {
                      Scanned(ctx);
                      // Exit code 0 is shared with the help case; the counts and dry_run=yes tell
                      // the two apart.
                      ctx.mode.dryRun = true;
                    },
                    "dry_run=yes log=C:\\PCB\\MAIN\\DOWNLOAD.TXT "
                    "log_host=/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT scanned=5 purged=2 kept=3 "
                    "archive=- exit=0"},
        SummaryCase{"StillLocked", kExitStillLocked, LogNamed,
                    "dry_run=no log=C:\\PCB\\MAIN\\DOWNLOAD.TXT "
                    "log_host=/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT scanned=- purged=- kept=- "
                    "archive=- exit=1"},
        SummaryCase{"Usage", kExitUsage, [](ProgramContext&) {},
                    "dry_run=no log=- log_host=- scanned=- purged=- kept=- archive=- exit=2"},
        SummaryCase{"Installation", kExitInstallation, [](ProgramContext&) {},
                    "dry_run=no log=- log_host=- scanned=- purged=- kept=- archive=- exit=3"},
        SummaryCase{"LogMissing", kExitBoardFileMissing, LogNamed,
                    "dry_run=no log=C:\\PCB\\MAIN\\DOWNLOAD.TXT "
                    "log_host=/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT scanned=- purged=- kept=- "
                    "archive=- exit=4"},
        SummaryCase{"UndatableLine", kExitUndatableLine, LogNamed,
                    "dry_run=no log=C:\\PCB\\MAIN\\DOWNLOAD.TXT "
                    "log_host=/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT scanned=- purged=- kept=- "
                    "archive=- exit=8"},
        SummaryCase{"Purged", kExitPurged,
                    [](ProgramContext& ctx) {
                      Scanned(ctx);
                      // The only case with an archive name; the two failures after a full scan
                      // expect "-" there.
                      ctx.run.archive = "C:\\LOR\\1221TXT.001";
                    },
                    "dry_run=no log=C:\\PCB\\MAIN\\DOWNLOAD.TXT "
                    "log_host=/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT scanned=5 purged=2 kept=3 "
                    "archive=C:\\LOR\\1221TXT.001 exit=10"},
        SummaryCase{"LogNotReplaced", kExitLogNotReplaced, Scanned,
                    "dry_run=no log=C:\\PCB\\MAIN\\DOWNLOAD.TXT "
                    "log_host=/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT scanned=5 purged=2 kept=3 "
                    "archive=- exit=20"},
        SummaryCase{"NotArchived", kExitNotArchived, Scanned,
                    "dry_run=no log=C:\\PCB\\MAIN\\DOWNLOAD.TXT "
                    "log_host=/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT scanned=5 purged=2 kept=3 "
                    "archive=- exit=21"},
        SummaryCase{"Signal", kExitSignalBase + 15, LogNamed,
                    "dry_run=no log=C:\\PCB\\MAIN\\DOWNLOAD.TXT "
                    "log_host=/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT scanned=- purged=- kept=- "
                    "archive=- exit=143"}),
    [](const auto& info) { return std::string(info.param.name); });

// A backslash alone needs no quotes and stays single; once a blank forces quotes, each one is
// doubled. A newline becomes \x0a, which keeps the summary on one line.
TEST(SummaryValueTest, QuotesOnlyWhatAReaderCouldSplitWrongly) {
  struct Case {
    const char* value;
    const char* written;
  } cases[] = {
      {"C:\\PCB\\MAIN\\CALLER1", "C:\\PCB\\MAIN\\CALLER1"},
      {"/TextName:JOHN SMITH", "\"/TextName:JOHN SMITH\""},
      {"/srv/my \"board\"", "\"/srv/my \\\"board\\\"\""},
      {"C:\\MY BOARD\\CALLER", "\"C:\\\\MY BOARD\\\\CALLER\""},
      {"a=b", "\"a=b\""},
      {"", "\"\""},
      {"-", "\"-\""},  // a real "-" is not "not reached"
      {"two\nlines", "\"two\\x0alines\""},
  };
  for (const Case& c : cases) EXPECT_EQ(SummaryValue(c.value), c.written) << c.value;
}

// Only the DOS path is set, so the host path has to come from the mapping: C: becomes
// /srv/dosbox/c and the backslashes become slashes.
TEST(SummaryLineTest, ResolvesTheHostPathOfALogItNeverOpened) {
  ProgramContext ctx;
  ctx.env = Environment({"LORVANT_DRIVES=C=/srv/dosbox/c"});
  ctx.run.logPath = "C:\\PCB\\NONE\\DOWNLOAD.TXT";
  const std::string line = SummaryLine(ctx, kExitBoardFileMissing);
  // The blanks around the fields make the search match whole values, not just their beginnings.
  EXPECT_NE(line.find(" time=- command=- "), std::string::npos) << line;
  EXPECT_NE(line.find(" log_host=/srv/dosbox/c/PCB/NONE/DOWNLOAD.TXT "), std::string::npos) << line;
}

}  // namespace
}  // namespace lorvant
