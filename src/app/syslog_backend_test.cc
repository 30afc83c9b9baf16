/*
 * Drives the wrapper over an in-memory backend and checks what reaches the sink, with its priority
 * and order. Each test builds its own Logged, so texts remembered as already logged never carry
 * over from one test to the next.
 */
#include "app/syslog_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/memory_backend.h"

namespace lorvant {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// The order of members matters: backend keeps a reference to inner, and its sink writes to lines
// through this, so both are built before it and destroyed after it. A copied or moved Logged would
// still point at the old one.
struct Logged {
  testing::MemoryBackend inner;
  std::vector<std::pair<LogPriority, std::string>> lines;
  SyslogBackend backend{inner, [this](LogPriority priority, std::string_view line) {
                          lines.emplace_back(priority, std::string(line));
                        }};
};

TEST(SyslogBackendTest, FailuresOnceEachAndTheSummaryAtItsPriority) {
  Logged run;
  run.backend.Notice("Argument rejected: TEXTDAYS:365");
  // Differs from the line before only in its outer blanks, so trimming gives the same text and the
  // sink gets it once.
  run.backend.Notice("  Argument rejected: TEXTDAYS:365 ");
  run.backend.Notice("Warning: a side file could not be deleted; the purge is complete");
  // Lacks the error-log prefix and is no notice, so only the inner backend sees it.
  run.backend.Report("Ziping C:\\LOR\\1221TXT.001");
  run.backend.Summary("lorpurge: time=2026-12-21T10:00:00 command=/TextDays:365 exit=2");
  run.backend.Summary("lorpurge: time=2026-12-21T10:00:00 command=/TextDays:30 exit=10");
  EXPECT_THAT(
      run.lines,
      ElementsAre(
          Pair(LogPriority::kError, "Argument rejected: TEXTDAYS:365"),
          Pair(LogPriority::kWarning,
               "Warning: a side file could not be deleted; the purge is complete"),
          Pair(LogPriority::kError, "time=2026-12-21T10:00:00 command=/TextDays:365 exit=2"),
          Pair(LogPriority::kInfo, "time=2026-12-21T10:00:00 command=/TextDays:30 exit=10")));
  // Everything reached the screen's own backend as before.
  EXPECT_THAT(run.inner.reports,
              ElementsAre("Argument rejected: TEXTDAYS:365", "  Argument rejected: TEXTDAYS:365 ",
                          "Warning: a side file could not be deleted; the "
                          "purge is complete",
                          "Ziping C:\\LOR\\1221TXT.001"));
}

TEST(SyslogBackendTest, ADryRunsErrorLogLinesOnStandardErrorAreNotLoggedAgain) {
  Logged run;
  // Without prefix and blanks this is remembered as "Error Code 0:8", which the trimmed text of
  // the next call matches.
  run.backend.Report("LORVANT.ERR:   Error Code 0:8");
  run.backend.WriteToStandardError("  Error Code 0:8");
  // Never reported beforehand, so this one does reach the log.
  run.backend.WriteToStandardError("the error log LORVANT.ERR cannot be written (full)");
  EXPECT_THAT(run.lines, ElementsAre(Pair(LogPriority::kError,
                                          "the error log LORVANT.ERR cannot be written (full)")));
}

TEST(SyslogBackendTest, EachNodesSummaryIsLogged) {
  Logged run;
  Grid grid;
  run.backend.FinishPart(grid, "lorpurge: command=/CallDays:1:30 exit=10");
  run.backend.FinishPart(grid, "lorpurge: command=/CallDays:2:30 exit=4");
  EXPECT_THAT(run.lines, ElementsAre(Pair(LogPriority::kInfo, "command=/CallDays:1:30 exit=10"),
                                     Pair(LogPriority::kError, "command=/CallDays:2:30 exit=4")));
}

}  // namespace
}  // namespace lorvant
