/*
 * Runs the readers of the node record and of PCBoard.dat against board files written for each
 * test, then compares the paths, line counts and error codes that result. The fixture writes and
 * configures an installation first; a test then loads both files through LoadPcbDat, or patches
 * the record in memory with SetBoardDir. ReadNodeRecord has to come before ReadPcbDat, which finds
 * its file through the board directory in that record. Errors that go to the handler end the run,
 * so those calls are wrapped in ExitCodeOf and their exit code is compared.
 */
#include "board/board_config.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/board_fixture.h"
#include "support/other_process.h"
#include "support/test_context.h"
#include "support/text_lines.h"

namespace lorvant {
namespace {

using testing::BoardFixture;
using testing::ExitCodeOf;
using testing::PcbDatSpec;
using testing::WithCrLf;

const std::string kRealData = testing::RealDataDir();

class BoardConfigTest : public ::testing::Test {
 protected:
  BoardConfigTest() {
    board_.WriteInstallation();
    board_.Configure(ctx());
    ctx().install.HomeDir = BoardFixture::kHomeDir;
  }
  ProgramContext& ctx() { return tc_.ctx; }

  // Record 1 of Lorvant.cfg and then PCBoard.dat as given.
  void LoadPcbDat(std::string_view bytes) {
    board_.Write("C:\\PCB\\PCBOARD.DAT", bytes);
    // A failed ASSERT here returns from this helper only; the calling test goes on with whatever
    // the context then holds.
    ASSERT_TRUE(ReadNodeRecord(ctx()));
    ASSERT_TRUE(ReadPcbDat(ctx()));
  }
  void LoadPcbDat(const PcbDatSpec& spec) {
    board_.WritePcbDat(spec);
    ASSERT_TRUE(ReadNodeRecord(ctx()));
    ASSERT_TRUE(ReadPcbDat(ctx()));
  }
  // Patches only the record in memory, so it must come after ReadNodeRecord, which would overwrite
  // it. The field must be at most 50 bytes long.
  void SetBoardDir(std::string_view field) {
    auto& record = ctx().board.NodeRecord;
    // Bytes 4 to 53 are the directory field. Blanking all of it first keeps the tail of a longer
    // earlier directory from showing behind a shorter one.
    std::fill(record.begin() + 4, record.begin() + 54, ' ');
    std::copy(field.begin(), field.end(), record.begin() + 4);
  }

  BoardFixture board_;
  testing::TestContext tc_;
};

TEST_F(BoardConfigTest, RealBoardFilesGiveTheLogsTheBoardWrites) {
  if (kRealData.empty()) GTEST_SKIP() << "no real board files beside the source tree";
  struct Case {
    const char* file;
    std::size_t lines;
    const char* callerLog;
    const char* downloadLog;
  } cases[] = {
      // Line 90 is 0: no network, so the board writes CLR itself although line 91 holds 1.
      {"PCBOARD_test_nonet_ctrlz.DAT", 349, "D:\\PCB\\MAIN\\CLR", ""},
      {"PCBOARD_saltair_349lines.DAT", 349, "D:\\PCB\\MAIN\\CLR1", "F:\\DOWNLOAD.TXT"},
      {"PCBOARD_saltair_cp437.DAT", 323, "D:\\PCB\\MAIN\\CLR1", "F:\\DOWNLOAD.TXT"},
      {"PCBOARD_fidoutil_net_node1.DAT", 323, "D:\\TEST\\PCB\\MAIN\\CALLER1",
       "D:\\TEST\\PCB\\MAIN\\DOWNLOAD."},
  };
  for (const auto& c : cases) {
    const std::string stored = testing::ReadHostFile(kRealData + "/" + c.file);
    // Each file is loaded twice, as stored and with CR LF line ends, and both forms must give the
    // same lines and paths.
    for (const std::string& bytes : {stored, WithCrLf(stored)}) {
      SCOPED_TRACE(std::string(c.file) + (bytes == stored ? " (LF)" : " (CR LF)"));
      LoadPcbDat(bytes);
      EXPECT_EQ(c.lines, ctx().board.PcbLines.size());
      EXPECT_EQ(c.callerLog, CallerLogPath(ctx()));
      EXPECT_EQ(c.downloadLog, DownloadLogPath(ctx()));
      for (const auto& line : ctx().board.PcbLines) {
        EXPECT_EQ(std::string::npos, line.find_first_of("\r\n\x1A")) << line;
      }
    }
  }
}

TEST_F(BoardConfigTest, RealBoardNameKeepsItsCp437Bytes) {
  if (kRealData.empty()) GTEST_SKIP() << "no real board files beside the source tree";
  const std::string stored = testing::ReadHostFile(kRealData + "/PCBOARD_saltair_cp437.DAT");
  LoadPcbDat(stored);
  const std::string& name = ctx().board.PcbLines.at(93);
  EXPECT_NE(std::string::npos, stored.find(name + "\n"));
  // Makes sure the name really holds a byte above 0x7F; with plain ASCII the check before it would
  // prove nothing about CP437.
  EXPECT_TRUE(std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; }));
}

TEST_F(BoardConfigTest, OnANetworkLine91IsAppendedAndWithoutOneLine30StandsAlone) {
  struct Case {
    const char* network;
    const char* line91;
    const char* suffix;
  } cases[] = {
      {"-1", "1", "1"},
      {"-1", "2", "2"},
      {"1", "12", "12"},
      {"-1", "03", "3"},
      {"-1", " 7 ", "7"},
      {"-1", "2.5", "2.5"},
      {"-1", "0", ""},
      {"-1", "", ""},
      {"-1", "NODE", ""},
      {"-1", "-3", ""},
      // Without a network the board writes the line-30 name itself, whatever line 91 holds.
      {"0", "2", ""},
      {"", "2", ""},
      {"NO", "1", ""},
  };
  for (const auto& c : cases) {
    PcbDatSpec spec = testing::StandardPcbDat();
    spec.lines[30] = " \tC:\\PCB\\MAIN\\CALLER\t ";
    spec.lines[90] = c.network;
    spec.lines[91] = c.line91;
    LoadPcbDat(spec);
    EXPECT_EQ(std::string("C:\\PCB\\MAIN\\CALLER") + c.suffix, CallerLogPath(ctx()))
        << "line 90 [" << c.network << "] line 91 [" << c.line91 << "]";
  }
}

TEST_F(BoardConfigTest, TheNodeNumberChoosesItsRecordWhenTheFileHoldsIt) {
  struct Case {
    std::size_t records;
    int node;
    const char* boardDir;
  } cases[] = {
      {3, 1, "C:\\NODE1"}, {3, 2, "C:\\NODE2"},  {3, 3, "C:\\NODE3"}, {3, 4, "C:\\NODE1"},
      {3, 0, "C:\\NODE1"}, {3, -2, "C:\\NODE1"}, {2, 3, "C:\\NODE1"}, {1, 2, "C:\\NODE1"},
  };
  for (const auto& c : cases) {
    testing::InstallationSpec spec{.boardDir = "C:\\NODE1"};
    // Record 1 comes from boardDir, so the further directories start at node 2. With 3 records,
    // nodes 4, 0 and -2 have none of their own and get C:\NODE1.
    for (std::size_t n = 2; n <= c.records; ++n)
      spec.moreNodeDirs.push_back("C:\\NODE" + std::to_string(n));
    board_.WriteInstallation(spec);
    EXPECT_TRUE(ReadNodeRecord(ctx(), c.node));
    EXPECT_EQ(c.boardDir, BoardDir(ctx())) << c.records << " records, node " << c.node;
  }
  // A record cut short at the end of the file is not held by it.
  testing::InstallationSpec spec{.boardDir = "C:\\NODE1"};
  spec.moreNodeDirs = {"C:\\NODE2", "C:\\NODE3"};
  board_.WriteInstallation(spec);
  // 260 bytes hold two whole records (174 bytes) and 86 bytes of the third, so node 3 falls back
  // to record 1 while node 2 still gets its own.
  std::filesystem::resize_file(board_.Host("C:\\LOR\\LORVANT.CFG"), 87 * 3 - 1);
  EXPECT_TRUE(ReadNodeRecord(ctx(), 3));
  EXPECT_EQ("C:\\NODE1", BoardDir(ctx()));
  EXPECT_TRUE(ReadNodeRecord(ctx(), 2));
  EXPECT_EQ("C:\\NODE2", BoardDir(ctx()));
}

TEST_F(BoardConfigTest, PathsAreTrimmedOfBlanksAndTabs) {
  PcbDatSpec spec = testing::StandardPcbDat();
  spec.lines[46] = "\t  C:\\PCB\\MAIN\\DL.TXT \t";
  // With LF line ends and a closing Ctrl-Z the count must still be 349: the mark adds no line.
  spec.eol = "\n";
  spec.ctrlZ = true;
  LoadPcbDat(spec);
  EXPECT_EQ("C:\\PCB\\MAIN\\DL.TXT", DownloadLogPath(ctx()));
  EXPECT_EQ(349u, ctx().board.PcbLines.size());
}

TEST_F(BoardConfigTest, BoardDirIsTrimmedBeforeTheFileNameIsAppended) {
  // The length is given because the literal holds NULs: 6 characters of path, 3 NULs and 3 blanks
  // make 12. Without it the string would stop at the first NUL and the trimming of NULs would go
  // untested.
  SetBoardDir(std::string("C:\\PCB\0\0\0   ", 12));
  EXPECT_EQ("C:\\PCB", BoardDir(ctx()));
  EXPECT_EQ("C:\\PCB\\PCBoard.dat", PcbDatName(ctx()));
  SetBoardDir("  \t ");
  EXPECT_EQ("\\PCBoard.dat", PcbDatName(ctx()));
  // A directory written with forward slashes is joined to the file name with one too.
  SetBoardDir("/srv/bbs/pcb");
  EXPECT_EQ("/srv/bbs/pcb/PCBoard.dat", PcbDatName(ctx()));
  // The field is 50 characters; the record's next byte is not part of it.
  SetBoardDir(std::string(50, 'D'));
  // Byte 54 is the first after the field (4 + 50), so a read one byte too long would end in X.
  ctx().board.NodeRecord[54] = 'X';
  EXPECT_EQ(std::string(50, 'D'), BoardDir(ctx()));
}

TEST_F(BoardConfigTest, NodeFileMustHoldOneWholeRecord) {
  // One record exactly, two exactly, and two with 26 bytes over: a partial record at the end does
  // no harm as long as record 1 is whole.
  for (std::size_t bytes : {87u, 174u, 200u}) {
    board_.WriteInstallation({.boardDir = "C:\\PCB", .cfgBytes = bytes});
    EXPECT_TRUE(ReadNodeRecord(ctx())) << bytes;
    EXPECT_EQ("C:\\PCB", BoardDir(ctx()));
    EXPECT_EQ(4, ctx().err.OpenFileCode);
  }
  for (std::size_t bytes : {86u, 0u}) {
    board_.WriteInstallation({.boardDir = "C:\\OTHER", .cfgBytes = bytes});
    EXPECT_FALSE(ReadNodeRecord(ctx())) << bytes;
    // The failing path must leave the channel closed too.
    EXPECT_FALSE(ctx().channels.IsOpen(kNodeChannel));
  }
}

TEST_F(BoardConfigTest, AMissingOrEmptyPcbDatIsNotRead) {
  ASSERT_TRUE(ReadNodeRecord(ctx()));
  // The fixture has written no PCBoard.dat at this point, so this is the missing file; the empty
  // one follows.
  EXPECT_FALSE(ReadPcbDat(ctx()));
  EXPECT_EQ(3, ctx().err.OpenFileCode);
  board_.Write("C:\\PCB\\PCBOARD.DAT", "");
  EXPECT_FALSE(ReadPcbDat(ctx()));
  EXPECT_TRUE(ctx().board.PcbLines.empty());
}

TEST_F(BoardConfigTest, ALineBeyondTheFileIsAnOutOfRangeErrorOfTheHandler) {
  PcbDatSpec spec = testing::StandardPcbDat();
  spec.lineCount = 40;
  LoadPcbDat(spec);
  // LoadPcbDat calls the readers directly, without EnterBoardAccess, so the site code expected in
  // the log entry is set by hand.
  ctx().err.SiteCode = 3;
  EXPECT_EQ(9, ExitCodeOf([&] { DownloadLogPath(ctx()); }));
  bool shown = false;
  // Searches all 25 rows, so the test does not depend on where the box is drawn.
  for (int row = 1; row <= 25; ++row) {
    shown |= tc_.Text(row).find("Misc Error =  9") != std::string::npos;
  }
  EXPECT_TRUE(shown) << "the error box names the error";
  const std::string log = board_.Read("C:\\PCB\\LORVANT.ERR");
  EXPECT_NE(std::string::npos, log.find("Misc Error =  9\r\n  Error Code 0:3\r\n")) << log;

  spec.lineCount = 89;
  LoadPcbDat(spec);
  EXPECT_EQ(9, ExitCodeOf([&] { CallerLogPath(ctx()); }));
  // On a network the name takes line 91 too.
  spec.lineCount = 90;
  LoadPcbDat(spec);
  EXPECT_EQ(9, ExitCodeOf([&] { CallerLogPath(ctx()); }));
}

TEST_F(BoardConfigTest, ABoardFileOnAnUnmappedDriveIsASetUpFaultNotAMissingFile) {
  ASSERT_TRUE(ReadNodeRecord(ctx()));
  SetBoardDir("Q:\\PCB");
  EXPECT_EQ(76, ExitCodeOf([&] { ReadPcbDat(ctx()); }));
  EXPECT_NE(std::string::npos, tc_.Text(12).find("Path/file access error opening:"));
  bool named = false;
  for (const std::string& line : tc_.backend.reports) {
    named |=
        line.find("Q:") != std::string::npos && line.find("LORVANT_DRIVES") != std::string::npos;
  }
  EXPECT_TRUE(named) << "the account names the drive and the setting";
}

// A clock whose waits, after a few ticks, let the other process go.
class ReleasingClock : public FakeClock {
 public:
  // Keeps a reference to the caller's optional, which must outlive this clock.
  explicit ReleasingClock(std::optional<testing::HeldLock>& lock) : lock_(lock) {}
  void Idle() override {
    FakeClock::Idle();
    // Resetting the optional destroys the held lock. The test is for equality, so this happens
    // once, on the twentieth wait; the first 19 leave the lock in place.
    if (++idles_ == 20) lock_.reset();
  }

 private:
  std::optional<testing::HeldLock>& lock_;
  int idles_ = 0;
};

TEST_F(BoardConfigTest, ALockedPcbDatIsRetriedUntilTheOtherProcessLetsGo) {
  board_.WritePcbDat();
  ASSERT_TRUE(ReadNodeRecord(ctx()));
  std::optional<testing::HeldLock> lock;
  // The holder has to be another process: classic fcntl locks do not conflict within the process
  // that owns them.
  lock.emplace(board_.Host("C:\\PCB\\PCBOARD.DAT"), testing::HeldLock::Kind::kClassic, F_WRLCK);
  ASSERT_TRUE(lock->held());
  ReleasingClock clock(lock);
  ctx().clock = &clock;

  EXPECT_TRUE(ReadPcbDat(ctx()));
  // An empty optional shows that the read waited until the release instead of getting past the
  // lock.
  EXPECT_FALSE(lock);
  EXPECT_EQ(349u, ctx().board.PcbLines.size());
  EXPECT_EQ(1, ctx().err.RetryCount);
  EXPECT_NE(std::string::npos, board_.Read("C:\\PCB\\LORVANT.ERR").find("ReTry #1"));
}

}  // namespace
}  // namespace lorvant
