/*
 * Runs BackgroundFlush through Start and Finish with a file closed and renamed meanwhile, with
 * nothing started, and with a descriptor that cannot be duplicated.
 */
#include "commit/background_flush.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/posix_files.h"
#include "support/scratch_dir.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

TEST(BackgroundFlushTest, FlushesAFileThatIsClosedAndRenamedMeanwhile) {
  testing::ScratchDir dir;
  const std::string path = dir.Write("PURGED.OLD", "entries\r\n");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  BackgroundFlush flush;
  flush.Start(PosixDiskInstance(), fd, path);
  // The flush holds the file by a descriptor of its own.
  ::close(fd);
  std::filesystem::rename(path, dir / "PENDING.OLD");
  EXPECT_NO_THROW(flush.Finish());
  // The first Finish() left file_ invalid, so this one returns before any fsync.
  EXPECT_NO_THROW(flush.Finish()) << "a finished flush has nothing left to do";
  EXPECT_EQ("entries\r\n", dir.Read("PENDING.OLD"));
}

TEST(BackgroundFlushTest, NothingStartedIsNothingToWaitFor) {
  BackgroundFlush flush;
  EXPECT_NO_THROW(flush.Finish());
}

TEST(BackgroundFlushTest, ADescriptorThatCannotBeHadIsAnErrorAtOnce) {
  BackgroundFlush flush;
  // Duplicating -1 fails before file_ is set or a thread is started, so the Finish() after it
  // finds nothing to wait for.
  EXPECT_THROW(flush.Start(PosixDiskInstance(), -1, "/nowhere/PURGED.OLD"), ProgramError);
  EXPECT_NO_THROW(flush.Finish());
}

}  // namespace
}  // namespace lorvant
