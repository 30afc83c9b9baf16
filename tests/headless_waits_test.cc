// The waits that only give a person time to read the screen are skipped in a headless run,
// whose account is read afterwards if at all; a terminal (here the memory backend, which
// stands for one) still gets every one of them. The wait between retries of "Permission
// denied", which gives the other process time to let go, stays in both.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/headless_backend.h"
#include "commit/output.h"
#include "errors/error_handler.h"
#include "errors/error_log.h"
#include "errors/permission_retry.h"
#include "report/totals.h"
#include "screen/status.h"
#include "screen/ticks.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

struct Wait {
  const char* what;
  std::function<void(ProgramContext&)> run;
  uint32_t watchedTicks;  // at least this many ticks with someone at the screen
};

// The ticks that run took on the fake clock; an end of the program counts as its end.
uint32_t TicksOf(testing::TestContext& t, const std::function<void(ProgramContext&)>& run) {
  const uint32_t start = t.clock.Ticks();
  try {
    run(t.ctx);
  } catch (const ProgramEnd&) {
  }
  return t.clock.Ticks() - start;
}

class HeadlessWaitsTest : public ::testing::Test {
 protected:
  HeadlessWaitsTest() {
    testing::CopySampleInstall(tmp_ / "C/LOR");
    for (testing::TestContext* t : {&watched_, &headless_}) {
      t->ctx.env = Environment({"LORVANT=C:\\LOR", "LORVANT_DRIVES=C=" + tmp_ / "C"});
      t->ctx.err.scope = HandlerScope::kMain;
    }
    account_ = std::tmpfile();
    headlessBackend_ = std::make_unique<HeadlessBackend>(account_);
    headless_.screen.backend = headlessBackend_.get();
  }
  ~HeadlessWaitsTest() override {
    headless_.screen.backend = &headless_.backend;
    headlessBackend_.reset();
    std::fclose(account_);
  }

  testing::ScratchDir tmp_;
  testing::TestContext watched_, headless_;
  std::FILE* account_ = nullptr;
  std::unique_ptr<HeadlessBackend> headlessBackend_;
};

TEST_F(HeadlessWaitsTest, WaitsForAReaderRunOnlyWhenSomeoneWatches) {
  EXPECT_TRUE(SomeoneWatches(watched_.ctx));
  EXPECT_FALSE(SomeoneWatches(headless_.ctx));
  const Wait waits[] = {
      {"the second at the totals",
       [](ProgramContext& ctx) {
         (void)ShowTotals(ctx, LogEngine::kDownloadList, PurgeMode::kByDays, 10, 4, 6);
       },
       18},
      {"the help panel's wait for a key", [](ProgramContext& ctx) { WaitForKey(ctx); }, 90},
      {"the notice of a missing file",
       [](ProgramContext& ctx) { MissingFileNotice(ctx, "C:\\PCB\\PCBOARD.DAT"); }, 16 * 3 + 30},
      {"a tone", [](ProgramContext& ctx) { Sound(ctx, 1000, 10); }, 10},
      {"a pause to read the screen", [](ProgramContext& ctx) { WaitToBeRead(ctx, 72); }, 72},
      {"the error box",
       [](ProgramContext& ctx) { FailAndEnd(ctx, 21, "Archiver failed", "DOWNLOAD.OLD"); }, 182},
  };
  for (const Wait& wait : waits) {
    EXPECT_GE(TicksOf(watched_, wait.run), wait.watchedTicks) << wait.what;
    EXPECT_EQ(0u, TicksOf(headless_, wait.run)) << wait.what;
  }
  // The tones are still played (and listed) headless; only their waits go.
  EXPECT_FALSE(headless_.screen.speaker.played.empty());
}

TEST_F(HeadlessWaitsTest, TheRetryOfPermissionDeniedStillWaitsFiveSeconds) {
  for (testing::TestContext* t : {&watched_, &headless_}) {
    ErrorLogEntry log(t->ctx);
    uint32_t ticks = TicksOf(
        *t, [&](ProgramContext& ctx) { PermissionDeniedRetry(ctx, log, "C:\\LOR\\Lorvant.opt"); });
    // 5 seconds, give or take the spread that keeps retries out of step with a locker.
    EXPECT_GE(ticks, 91u - kRetrySpreadTicks) << (t == &headless_ ? "headless" : "watched");
    EXPECT_LE(ticks, 91u + kRetrySpreadTicks + 2) << (t == &headless_ ? "headless" : "watched");
    EXPECT_EQ(1, t->ctx.err.RetryCount);
  }
}

}  // namespace
}  // namespace lorvant
