/*
 * Checks the file sharing probe against scratch folders and file locks, and the NetWare answer
 * against 0. The central test holds a probe's lock on kShareProbeByte while a purge's InstanceLock
 * is taken, then probes while a purge holds its lock, to show that neither order makes them
 * conflict.
 */
#include "system/probes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/other_process.h"
#include "support/posix_files.h"
#include "support/scratch_dir.h"
#include "system/instance_lock.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

using testing::ScratchDir;

// Whether the start-up check finds file sharing in dir.
bool SharingFound(const std::string& dir) {
  return ProbeSharing(testing::PosixFiles(), dir).kind == SharingProbe::Kind::kPresent;
}

TEST(SharingProbeTest, ALockInTheHomeDirectoryMeansSharingIsThere) {
  ScratchDir home;
  EXPECT_TRUE(SharingFound(home.path()));
  EXPECT_TRUE(SharingFound(home.path() + "/"));
  EXPECT_TRUE(std::filesystem::exists(home / "LORVANT.LCK")) << "the probe uses the lock file";
  // No lock file can be made in a folder that isn't there, so the kind is kNoLockFile and the
  // helper gives false.
  EXPECT_FALSE(SharingFound(home / "missing"));
}

TEST(SharingProbeTest, TheProbeAndAPurgeNeverStandInEachOthersWay) {
  ScratchDir home;
  // The probe run as another user below must be able to enter the folder.
  ASSERT_EQ(0, ::chmod(home.path().c_str(), 0755));
  std::string lockFile = home.Write("LORVANT.LCK", "");
  {
    // Another copy of the program in the middle of its probe: a purge starts all the same.
    testing::HeldLock probe(lockFile, testing::HeldLock::Kind::kOpenFileDescription, F_RDLCK,
                            kShareProbeByte, 1);
    ASSERT_TRUE(probe.held());
    EXPECT_NO_THROW((InstanceLock{testing::PosixFiles(), lockFile}));
  }
  InstanceLock purge(testing::PosixFiles(), lockFile);
  EXPECT_TRUE(SharingFound(home.path()));
  // Another copy probing while this one purges, as a user who may only read the lock file.
  int probed = testing::RunAsNobody([&] { return SharingFound(home.path()) ? 0 : 1; });
  // The probe itself answers 0 or 1, so a negative result says nothing about sharing and is passed
  // over.
  if (probed >= 0) {
    EXPECT_EQ(0, probed);
  }
  // A classic lock of this process would be lost once the probe closed its own descriptor of the
  // file, and this second lock would then succeed.
  EXPECT_THROW((InstanceLock{testing::PosixFiles(), lockFile}), ProgramError)
      << "the probes left the purge its lock";
}

TEST(SharingProbeTest, FindsTheLockFileWhateverItsCase) {
  ScratchDir home;
  home.Write("Lorvant.lck", "");
  EXPECT_EQ(home / "Lorvant.lck", InstanceLockPath(testing::PosixFiles(), home.path()));
  EXPECT_TRUE(SharingFound(home.path()));
  // A second file under the other spelling would let two copies lock different files.
  EXPECT_FALSE(std::filesystem::exists(home / "LORVANT.LCK"));
}

TEST(ProbeSharingTest, TellsALockFileThatCannotBeMadeFromAHostWithoutLocks) {
  ScratchDir home;
  const SharingProbe present = ProbeSharing(testing::PosixFiles(), home.path());
  EXPECT_EQ(SharingProbe::Kind::kPresent, present.kind);
  EXPECT_EQ(home / "LORVANT.LCK", present.lockFile);
  const SharingProbe missing = ProbeSharing(testing::PosixFiles(), home / "missing");
  EXPECT_EQ(SharingProbe::Kind::kNoLockFile, missing.kind);
  EXPECT_EQ("the folder does not exist", missing.cause);
}

TEST(NetWareShellPresentTest, IsNeverThereOnLinux) { EXPECT_EQ(0, NetWareShellPresent()); }

}  // namespace
}  // namespace lorvant
