// "Permission denied" on a file that another process really holds locked: the operation is
// attempted again every 5 seconds (on the fake clock) until the lock goes or 40 retries of
// the run are used up.
#include "errors/permission_retry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "errors/error_handler.h"
#include "install/options.h"
#include "install/sample_files.h"
#include "screen/screen.h"
#include "support/other_process.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

using testing::ExitCode;
using testing::FileLines;
using testing::HeldLock;
using testing::ScratchDir;

const std::string kSeparator(63, '*');
const std::string kHeader = "12-22-26 (10:00) Lorvantool v1.0";

// A fake clock that runs a hook on a chosen Idle() call, while the program waits.
class HookClock : public FakeClock {
 public:
  void Idle() override {
    FakeClock::Idle();
    ++idles_;
    if (hook && idles_ == hookAt) hook();
  }
  std::function<void()> hook;
  int hookAt = 0;

 private:
  int idles_ = 0;
};

class PermissionRetryTest : public ::testing::Test {
 protected:
  PermissionRetryTest() {
    testing::CopySampleInstall(tmp_ / "C/LOR");
    t_.ctx.env = Environment({"LORVANT=C:\\LOR", "LORVANT_DRIVES=C=" + tmp_ / "C"});
    t_.ctx.clock = &clock_;
    t_.ctx.err.scope = HandlerScope::kMain;
    t_.ctx.err.SiteCode = 66;
  }
  std::string options() const { return tmp_ / "C/LOR/Lorvant.opt"; }
  std::vector<std::string> Log() const { return FileLines(tmp_ / "C/LORVANT.ERR"); }

  ScratchDir tmp_;
  testing::TestContext t_;
  HookClock clock_;
};

TEST_F(PermissionRetryTest, LockClearedAfterOneRetry) {
  std::optional<HeldLock> holder;
  holder.emplace(options(), HeldLock::Kind::kClassic, F_WRLCK);
  ASSERT_TRUE(holder->held());
  std::vector<std::string> panel;
  clock_.hookAt = 10;  // during the first 5-second wait
  clock_.hook = [&] {
    for (int row = 13; row <= 20; ++row) panel.push_back(t_.Text(row));
    holder.reset();  // the other process lets go and ends
  };
  LoadOptions(t_.ctx);
  EXPECT_FALSE(holder.has_value());
  EXPECT_EQ(1, t_.ctx.err.RetryCount);
  EXPECT_EQ(SampleOptions(),
            std::string(t_.ctx.install.OptionsRecord.begin(), t_.ctx.install.OptionsRecord.end()));
  EXPECT_EQ((std::vector<std::string>{kSeparator, kHeader, "  ReTry #1 in 5 Seconds",
                                      "  open C:\\LOR\\Lorvant.opt: locked by another process"}),
            Log());
  // Panel 7 as it stood during the wait: rows 14 to 19, columns 12 to 68.
  ASSERT_EQ(8u, panel.size());
  EXPECT_EQ('\xDA', panel[0][10]);
  EXPECT_NE(std::string::npos, panel[0].find(" Error ! "));
  EXPECT_EQ("  Permission denied opening file :", panel[1].substr(12, 34));
  EXPECT_EQ("  C:\\LOR\\Lorvant.opt", panel[2].substr(12, 20));
  EXPECT_EQ('\xC3', panel[3][10]);
  EXPECT_EQ('\xB4', panel[3][68]);
  EXPECT_EQ("  Error Code 0:66", panel[4].substr(12, 17));
  // Row 5 of the panel: the host's cause, with the file.
  EXPECT_EQ("  open C:\\LOR\\Lorvant.opt: locked by another process", panel[5].substr(12, 52));
  EXPECT_EQ("  ReTry #1 in 5 Seconds", panel[6].substr(12, 23));
  // The panel is gone again and the screen under it restored.
  EXPECT_EQ(std::string(80, ' '), t_.Text(15));
  EXPECT_FALSE(t_.screen.panels.IsOpen(7));
}

TEST_F(PermissionRetryTest, LockNeverClearedEndsAfterFortyRetries) {
  HeldLock holder(options(), HeldLock::Kind::kOpenFileDescription, F_WRLCK);
  ASSERT_TRUE(holder.held());
  const uint32_t start = clock_.Ticks();
  EXPECT_EQ(kExitStillLocked, ExitCode([&] { LoadOptions(t_.ctx); }));
  EXPECT_EQ(40, t_.ctx.err.RetryCount);
  const std::string kCause = "  open C:\\LOR\\Lorvant.opt: locked by another process";
  std::vector<std::string> expected = {kSeparator,
                                       kHeader,
                                       "  ReTry #1 in 5 Seconds",
                                       kCause,
                                       kSeparator,
                                       kHeader,
                                       "  Permission denied opening file :",
                                       "  C:\\LOR\\Lorvant.opt",
                                       "  Error Code 0:66",
                                       kCause,
                                       ""};
  for (int n = 2; n <= 40; ++n)
    expected.push_back("  ReTry #" + std::to_string(n) + " in 5 Seconds");
  expected.push_back("  Tried 40 Times.  Aborting.");
  expected.push_back(kCause);
  EXPECT_EQ(expected, Log());
  EXPECT_GE(clock_.Ticks() - start, 40u * (91 - kRetrySpreadTicks) + 182);
  EXPECT_EQ((std::vector<Tone>{{1000, 1.5}, {100, 0.5}}), t_.screen.speaker.played);
  EXPECT_FALSE(t_.screen.panels.IsOpen(7));
  EXPECT_EQ(23, t_.grid().row());
}

// A node that locks the file for 5 ticks of every 7, a period that divides the 91 ticks of
// 5 seconds: retries every 91 ticks exactly would all meet it in the phase in which the first
// one did, locked, and give up after 40. The spread of the waits lets the purge in.
TEST_F(PermissionRetryTest, APeriodicLockerCannotKeepStepWithTheRetries) {
  struct PeriodicLocker : FakeClock {
    int fd = -1;
    bool locked = false;
    uint32_t start = Ticks();
    void Set() {
      const bool lock = (Ticks() - start) % 7 < 5;
      if (lock == locked) return;
      struct flock range {};
      range.l_type = static_cast<short>(lock ? F_WRLCK : F_UNLCK);
      range.l_whence = SEEK_SET;
      ASSERT_EQ(0, ::fcntl(fd, F_OFD_SETLK, &range));
      locked = lock;
    }
    void Idle() override {
      FakeClock::Idle();
      Set();
    }
  } clock;
  clock.fd = ::open(options().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(clock.fd, 0);
  clock.Set();
  ASSERT_TRUE(clock.locked) << "the first attempt meets the lock";
  t_.ctx.clock = &clock;
  LoadOptions(t_.ctx);
  ::close(clock.fd);
  EXPECT_GE(t_.ctx.err.RetryCount, 1);
  EXPECT_LT(t_.ctx.err.RetryCount, 40);
  EXPECT_EQ(SampleOptions(),
            std::string(t_.ctx.install.OptionsRecord.begin(), t_.ctx.install.OptionsRecord.end()));
}

TEST_F(PermissionRetryTest, BudgetIsSharedByTheWholeRun) {
  t_.ctx.err.RetryCount = 39;
  HeldLock holder(options(), HeldLock::Kind::kClassic, F_WRLCK);
  ASSERT_TRUE(holder.held());
  EXPECT_EQ(kExitStillLocked, ExitCode([&] { LoadOptions(t_.ctx); }));
  EXPECT_EQ((std::vector<std::string>{"  ReTry #40 in 5 Seconds", "  Tried 40 Times.  Aborting.",
                                      "  open C:\\LOR\\Lorvant.opt: locked by another process"}),
            Log());
}

// --wait SECONDS bounds the retries: as many of 5 seconds as fit, the last one shorter;
// --wait 0 gives up at once, and the entry still names the file and its holder.
TEST_F(PermissionRetryTest, WaitBoundsTheRetries) {
  const std::string kCause = "  open C:\\LOR\\Lorvant.opt: locked by another process";
  struct Case {
    int waitSeconds;
    int retries;
    std::vector<std::string> retryLines;
  };
  const Case cases[] = {
      {0, 0, {}},
      {5, 1, {"  ReTry #1 in 5 Seconds"}},
      {7, 2, {"  ReTry #1 in 5 Seconds", "  ReTry #2 in 2 Seconds"}},
      {11, 3, {"  ReTry #1 in 5 Seconds", "  ReTry #2 in 5 Seconds", "  ReTry #3 in 1 Second"}},
  };
  HeldLock holder(options(), HeldLock::Kind::kOpenFileDescription, F_WRLCK);
  ASSERT_TRUE(holder.held());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waitSeconds);
    std::filesystem::remove(tmp_ / "C/LORVANT.ERR");
    t_.ctx.err.RetryCount = 0;
    t_.ctx.mode.waitSeconds = c.waitSeconds;
    const uint32_t start = clock_.Ticks();
    EXPECT_EQ(kExitStillLocked, ExitCode([&] { LoadOptions(t_.ctx); }));
    EXPECT_EQ(c.retries, t_.ctx.err.RetryCount);
    const std::vector<std::string> log = Log();
    const std::string tried = c.retries == 0 ? "  Not tried again (--wait 0).  Aborting."
                              : c.retries == 1
                                  ? "  Tried 1 Time.  Aborting."
                                  : "  Tried " + std::to_string(c.retries) + " Times.  Aborting.";
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(tried, log[log.size() - 2]);
    EXPECT_EQ(kCause, log.back());
    for (const std::string& line : c.retryLines) {
      EXPECT_NE(log.end(), std::find(log.begin(), log.end(), line)) << line;
    }
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "  C:\\LOR\\Lorvant.opt"));
    // Waited no longer than asked (18.2 ticks a second), plus the closing box and tones.
    EXPECT_LE(clock_.Ticks() - start, static_cast<uint32_t>(c.waitSeconds * 18.3 + 182 + 40));
  }
}

}  // namespace
}  // namespace lorvant
