// A run that SIGINT, SIGTERM or SIGHUP interrupts, in process: the signal is noted as the
// handler notes it, at a chosen moment of the run, and the program stops at its next safe
// point. A purge that had not replaced its log takes back its side files, its temporary file
// and the pending copy of its purged entries; one line says what is on disk; the exit code is
// 128 + the signal's number. (The real program under a real signal: failures_e2e_test.cc.)
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "app/dispatch.h"
#include "support/board_fixture.h"
#include "support/sample_install.h"
#include "support/test_context.h"
#include "system/interrupt.h"

namespace lorvant {
namespace {

using testing::BoardFixture;
using testing::DownloadLine;
using testing::JoinLines;

// Notes the signal the first time the screen shows the trigger text.
class InterruptingBackend : public testing::MemoryBackend {
 public:
  void Show(const Grid& grid, bool force) override {
    if (!trigger.empty() && testing::GridShows(grid, trigger)) NoteInterrupt(signal);
    MemoryBackend::Show(grid, force);
  }
  std::string trigger;
  int signal = 0;
};

class InterruptedRunTest : public ::testing::Test {
 protected:
  InterruptedRunTest() {
    board_.WriteStandardBoard();
    board_.Write(BoardFixture::kDownloadTxt, kLog);
    board_.Configure(t_.ctx);
    t_.clock.SetDate("12-22-2026");
    t_.screen.backend = &backend_;
  }
  ~InterruptedRunTest() override { NoteInterrupt(0); }

  int Run(const std::string& tail, const std::string& trigger, int signal,
          std::string* message = nullptr) {
    backend_.trigger = trigger;
    backend_.signal = signal;
    t_.ctx.commandTail = tail;
    std::optional<int> code = testing::ExitCodeOf([&] { return ProgramStart(t_.ctx); }, message);
    return code.value_or(-1);
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(board_.Host("C:\\PCB\\MAIN"))) {
      const std::string name = entry.path().filename();
      if (name != "DOWNLOAD.TXT" && name != "CALLER1") names.push_back(name);
    }
    return names;
  }
  std::vector<std::string> Pending() const {
    std::vector<std::string> found;
    const std::string root = board_.Host("C:\\LOR\\PENDING");
    if (!std::filesystem::exists(root)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) found.push_back(entry.path());
    }
    return found;
  }
  std::string Archived() const {
    return testing::ZipEntries(board_.Host("C:\\LOR\\1222TXT.001"))["DOWNLOAD.OLD"];
  }
  std::string ErrorLog() const {
    return board_.Exists("C:\\PCB\\LORVANT.ERR") ? board_.Read("C:\\PCB\\LORVANT.ERR") : "";
  }

  const std::string kKept = DownloadLine("JOHN DOE", "12-20-2026", "B.ZIP");
  const std::string kPurged = DownloadLine("JOHN DOE", "01-02-2026", "A.ZIP");
  const std::string kLog = JoinLines({kPurged, kKept});
  BoardFixture board_;
  testing::TestContext t_;
  InterruptingBackend backend_;
};

struct Moment {
  const char* trigger;  // what the screen shows when the signal comes
  int signal;
};

class BeforeTheReplacementTest : public InterruptedRunTest,
                                 public ::testing::WithParamInterface<Moment> {};

TEST_P(BeforeTheReplacementTest, EverythingOfThePurgeIsTakenBack) {
  const Moment c = GetParam();
  std::string message;
  EXPECT_EQ(128 + c.signal, Run("/TEXTDAYS:30", c.trigger, c.signal, &message));
  const std::string line = std::string("Interrupted by ") + SignalName(c.signal) +
                           ": C:\\PCB\\MAIN\\DOWNLOAD.TXT is as it was; nothing was purged.";
  EXPECT_EQ(line, message);
  EXPECT_EQ(kLog, board_.Read(BoardFixture::kDownloadTxt));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers()) << "side or temporary files";
  EXPECT_EQ(std::vector<std::string>{}, Pending()) << "they would be archived twice";
  EXPECT_FALSE(board_.Exists("C:\\LOR\\1222TXT.001"));
  EXPECT_NE(std::string::npos, ErrorLog().find(line));

  // The next run purges as if nothing had happened (the interrupted one has ended, and its
  // lock with it).
  NoteInterrupt(0);
  t_.ctx.purgeLock = InstanceLock();
  testing::TestContext next;
  board_.Configure(next.ctx);
  next.clock.SetDate("12-22-2026");
  next.ctx.commandTail = "/TEXTDAYS:30";
  EXPECT_EQ(10, testing::ExitCodeOf([&] { return ProgramStart(next.ctx); }));
  EXPECT_EQ(JoinLines({kKept}), board_.Read(BoardFixture::kDownloadTxt));
  EXPECT_EQ(JoinLines({kPurged}), Archived());
  EXPECT_FALSE(board_.Exists("C:\\LOR\\1222TXT.002"));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, BeforeTheReplacementTest,
    ::testing::Values(Moment{"Keep >", SIGTERM},  // the scan
                                                  // the copy of the kept entries, the purged ones
                                                  // already in the pending folder
                      Moment{"Copying:", SIGINT}));

TEST_F(InterruptedRunTest, AfterTheReplacementTheRunEndsWithThePurgeComplete) {
  std::string message;
  EXPECT_EQ(128 + SIGHUP, Run("/TEXTDAYS:30", "Total Lines", SIGHUP, &message));
  EXPECT_EQ(
      "Interrupted by SIGHUP: C:\\PCB\\MAIN\\DOWNLOAD.TXT is purged and its purged entries "
      "are archived.",
      message);
  EXPECT_EQ(JoinLines({kKept}), board_.Read(BoardFixture::kDownloadTxt));
  EXPECT_EQ(JoinLines({kPurged}), Archived());
}

TEST_F(InterruptedRunTest, TheHelpPanelEndsAtOnceAndNothingChanged) {
  std::string message;
  EXPECT_EQ(128 + SIGINT, Run("", "LorPurge /TextDays", SIGINT, &message));
  EXPECT_EQ("Interrupted by SIGINT: nothing was changed.", message);
  EXPECT_EQ(kLog, board_.Read(BoardFixture::kDownloadTxt));
}

TEST_F(InterruptedRunTest, TheCarryOverAfterTheRenameIsNeverCutShort) {
  // The signal comes between the rename and the end of the carry-over: the shield holds it
  // back, and the run stops at the first safe point after it, with the log complete.
  InterruptShield shield(t_.ctx);
  NoteInterrupt(SIGTERM);
  EXPECT_NO_THROW(InterruptPoint(t_.ctx));
}

}  // namespace
}  // namespace lorvant
