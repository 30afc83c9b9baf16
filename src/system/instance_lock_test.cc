/*
 * Takes the lock on a file in a scratch home directory and tries for it a second time, against
 * another process and within this one, checking the error codes and the text that names the
 * holder.
 */
#include "system/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/other_process.h"
#include "support/posix_files.h"
#include "support/scratch_dir.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

// 0 means the lock was taken; the local object gives it up again on return, so a successful call
// leaves the lock free for the next.
int LockCode(const std::string& path) {
  try {
    InstanceLock lock(testing::PosixFiles(), path);
    return lock.held() ? 0 : -1;
  } catch (const ProgramError& e) {
    return e.code();
  }
}

TEST(InstanceLockTest, AnotherProcessHoldingTheLockIsPermissionDenied) {
  testing::ScratchDir home;
  std::string path = InstanceLockPath(testing::PosixFiles(), home.path());
  {
    // A second copy of the program, as a real process.
    testing::HeldLock other(path, testing::HeldLock::Kind::kOpenFileDescription, F_WRLCK,
                            kInstanceLockByte, 1);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(70, LockCode(path));
  }
  EXPECT_EQ(0, LockCode(path)) << "free again once the other copy has gone";
  EXPECT_TRUE(std::filesystem::exists(path)) << "the lock file is never deleted";
}

TEST(InstanceLockTest, HeldUntilTheObjectGoesEvenAgainstThisProcess) {
  testing::ScratchDir home;
  std::string path = InstanceLockPath(testing::PosixFiles(), home.path());
  InstanceLock first(testing::PosixFiles(), path);
  ASSERT_TRUE(first.held());
  // The lock belongs to the open file description, not to the process, so a second open of the
  // file conflicts even here.
  EXPECT_EQ(70, LockCode(path));
  InstanceLock moved = std::move(first);
  EXPECT_FALSE(first.held());
  EXPECT_EQ(70, LockCode(path));
  // Assigning an empty lock closes the old descriptor and so frees the lock.
  moved = InstanceLock();
  EXPECT_EQ(0, LockCode(path));
  // The missing folder is error 76 from Folder::OfFile, which the constructor turns into a missing
  // file, 53.
  EXPECT_EQ(53, LockCode(home / "no/LORVANT.LCK"));
}

TEST(InstanceLockTest, TheHolderLeavesItsProcessIdForTheCopyThatWaits) {
  testing::ScratchDir home;
  std::string path = InstanceLockPath(testing::PosixFiles(), home.path());
  InstanceLock holder(testing::PosixFiles(), path);
  ASSERT_TRUE(holder.held());
  try {
    InstanceLock second(testing::PosixFiles(), path);
    ADD_FAILURE() << "locked twice";
  } catch (const ProgramError& e) {
    EXPECT_EQ(70, e.code());
    EXPECT_EQ("another copy of lorpurge is purging (process " + std::to_string(::getpid()) + ")",
              e.detail());
  }
}

}  // namespace
}  // namespace lorvant
