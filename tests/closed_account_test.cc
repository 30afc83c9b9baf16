// A headless purge whose account goes into a pipe that its reader closes early (a pipe to
// head, a mail that gives up) still runs to its end: the purge is not killed by SIGPIPE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/board_fixture.h"
#include "support/purge_process.h"

namespace lorvant {
namespace {

using testing::BoardFixture;

TEST(ClosedAccountTest, APurgeWhoseReaderGoesAwayRunsToItsEnd) {
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  BoardFixture board;
  board.WriteStandardBoard();
  const std::string old = testing::DownloadLine("OLDUSER", "01-15-2026", "OLD.ZIP");
  const std::string recent = testing::DownloadLine("NEWUSER", testing::kFakeToday, "NEW.ZIP");
  board.Write(BoardFixture::kDownloadTxt, old + "\r\n" + recent + "\r\n");
  const std::string fifo = board.root() + "/account";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));

  testing::PurgeProcess purge(board.Env().Entries(), "/TextDays:30", fifo);
  const int reader = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  char first;
  ASSERT_EQ(1, ::read(reader, &first, 1)) << "the account has begun";
  ::close(reader);

  EXPECT_EQ(10, purge.Wait());
  EXPECT_EQ(recent + "\r\n", board.Read(BoardFixture::kDownloadTxt));
}

}  // namespace
}  // namespace lorvant
