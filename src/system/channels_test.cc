/*
 * Opens scratch files on numbered channels and checks which descriptors and table entries are left
 * after a reopen and after CloseAll. Both tests keep plain descriptor numbers, since the File
 * objects that held them are gone by the time of the check.
 */
#include "system/channels.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/posix_files.h"
#include "support/scratch_dir.h"

namespace lorvant {
namespace {

bool DescriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(ChannelTableTest, ReopeningAChannelClosesWhatWasOnIt) {
  testing::ScratchDir dir;
  ChannelTable channels(testing::PosixFiles());
  int first = channels.Open(kLogChannel, dir.Write("a", "a"), OpenKind::kInput, Access::kRead).fd();
  File& second = channels.Open(kLogChannel, dir.Write("b", "b"), OpenKind::kInput, Access::kRead);
  EXPECT_EQ(dir / "b", second.path());
  EXPECT_EQ(&second, channels.Get(kLogChannel));
  // Open closes the old file before it opens the new one, so the host may give out the same number
  // again; first then names the new file, and its being open proves nothing.
  if (first != second.fd()) {
    EXPECT_FALSE(DescriptorOpen(first));
  }
  EXPECT_EQ(nullptr, channels.Get(kNewChannel));
  EXPECT_FALSE(channels.IsOpen(kNewChannel));
  channels.Close(kNewChannel);  // nothing there: nothing happens
}

TEST(ChannelTableTest, CloseAllClosesEveryChannel) {
  testing::ScratchDir dir;
  ChannelTable channels(testing::PosixFiles());
  int fds[] = {
      channels.Open(kNewChannel, dir / "new", OpenKind::kOutput, Access::kWrite).fd(),
      channels.Open(kOldChannel, dir / "old", OpenKind::kOutput, Access::kWrite).fd(),
      channels.Open(kErrorLogChannel, dir / "err", OpenKind::kAppend, Access::kWrite).fd(),
  };
  channels.CloseAll();
  for (int fd : fds) EXPECT_FALSE(DescriptorOpen(fd));
  EXPECT_FALSE(channels.IsOpen(kNewChannel));
  EXPECT_EQ(nullptr, channels.Get(kOldChannel));
}

}  // namespace
}  // namespace lorvant
