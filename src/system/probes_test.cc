/*
 * Checks the file sharing probe and the existence primitive against real files, locks and
 * permissions in scratch folders. The probe tests look at which lock file is used, at how a probe
 * and a purge lock get along, and at the cause given for a failure. Cases that depend on missing
 * rights run in a child as user nobody, because root would be allowed everything; a negative
 * result from that helper is treated as the child not having run.
 */
#include "system/probes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/other_process.h"
#include "support/scratch_dir.h"
#include "system/instance_lock.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

using testing::ScratchDir;

// Whether the start-up check finds file sharing in dir.
bool SharingFound(const std::string& dir) {
  // mayCreate is left at its default of true, so asking may itself create the lock file.
  return ProbeSharing(dir).kind == SharingProbe::Kind::kPresent;
}

TEST(SharingProbeTest, ALockInTheHomeDirectoryMeansSharingIsThere) {
  ScratchDir home;
  EXPECT_TRUE(SharingFound(home.path()));
  EXPECT_TRUE(SharingFound(home.path() + "/"));
  EXPECT_TRUE(std::filesystem::exists(home / "LORVANT.LCK")) << "the probe uses the lock file";
  EXPECT_FALSE(SharingFound(home / "missing"));
}

TEST(SharingProbeTest, TheProbeAndAPurgeNeverStandInEachOthersWay) {
  ScratchDir home;
  // User nobody must be able to enter the folder, or the probe further down would fail for want of
  // rights and say nothing about locks.
  ASSERT_EQ(0, ::chmod(home.path().c_str(), 0755));
  std::string lockFile = home.Write("LORVANT.LCK", "");
  {
    // Another copy of the program in the middle of its probe: a purge starts all the same.
    testing::HeldLock probe(lockFile, testing::HeldLock::Kind::kOpenFileDescription, F_RDLCK,
                            kShareProbeByte, 1);
    ASSERT_TRUE(probe.held());
    // The temporary lock goes at the end of this statement, which leaves the file free for purge
    // below.
    EXPECT_NO_THROW(InstanceLock{lockFile});
  }
  InstanceLock purge(lockFile);
  EXPECT_TRUE(SharingFound(home.path()));
  // Another copy probing while this one purges, as a user who may only read the lock file.
  int probed = testing::RunAsNobody([&] { return SharingFound(home.path()) ? 0 : 1; });
  if (probed >= 0) {
    EXPECT_EQ(0, probed);
  }
  // A classic lock would be lost as soon as this process closed any descriptor of the file, as the
  // probe above does. The refusal shows that the purge's lock outlived that.
  EXPECT_THROW(InstanceLock{lockFile}, ProgramError) << "the probes left the purge its lock";
}

TEST(SharingProbeTest, FindsTheLockFileWhateverItsCase) {
  ScratchDir home;
  home.Write("Lorvant.lck", "");
  EXPECT_EQ(home / "Lorvant.lck", InstanceLockPath(home.path()));
  EXPECT_TRUE(SharingFound(home.path()));
  // A second file in the other spelling would let two copies lock different files.
  EXPECT_FALSE(std::filesystem::exists(home / "LORVANT.LCK"));
}

TEST(ProbeSharingTest, TellsALockFileThatCannotBeMadeFromAHostWithoutLocks) {
  ScratchDir home;
  const SharingProbe present = ProbeSharing(home.path());
  EXPECT_EQ(SharingProbe::Kind::kPresent, present.kind);
  EXPECT_EQ(home / "LORVANT.LCK", present.lockFile);
  const SharingProbe missing = ProbeSharing(home / "missing");
  EXPECT_EQ(SharingProbe::Kind::kNoLockFile, missing.kind);
  EXPECT_EQ("the folder does not exist", missing.cause);
}

TEST(NetWareShellPresentTest, IsNeverThereOnLinux) { EXPECT_EQ(0, NetWareShellPresent()); }

TEST(FileExistsPrimTest, OnlyAReadableRegularFileExists) {
  ScratchDir dir;
  std::string fifo = dir / "fifo";
  // Nobody opens this FIFO for writing, so a plain blocking open for reading would wait forever.
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
  EXPECT_EQ(-1, FileExistsPrim(dir.Write("file", "x")));
  EXPECT_EQ(0, FileExistsPrim(""));
  EXPECT_EQ(0, FileExistsPrim(dir / "missing"));
  EXPECT_EQ(0, FileExistsPrim(dir.path()));
  EXPECT_EQ(0, FileExistsPrim(fifo)) << "and the test does not hang on it";
  EXPECT_EQ(0, FileExistsPrim("/dev/null"));
  // The length 2 is needed to get the NUL into the string. The name is cut there, so "file" is
  // what gets tested.
  EXPECT_EQ(-1, FileExistsPrim(std::string(dir / "file") + std::string("\0x", 2)));
}

TEST(FileExistsPrimTest, TheWholeOfALongNameIsTested) {
  // DOS cut names at 79 characters; on Linux that would test some other file.
  ScratchDir dir;
  std::string name(120, 'n');
  std::string full = dir / name;
  // What a lookup limited to 79 characters would try; no file is ever made under this name.
  std::string cut = full.substr(0, 79);
  ASSERT_GT(full.size(), 80u);
  EXPECT_EQ(0, FileExistsPrim(full));
  std::filesystem::create_directories(std::filesystem::path(cut).parent_path());
  dir.Write(name, "x");
  EXPECT_EQ(-1, FileExistsPrim(full));
}

TEST(FileExistsPrimTest, AFileTheUserMayNotReadDoesNotExist) {
  ScratchDir dir;
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
  std::string secret = dir.Write("secret", "x");
  std::string open = dir.Write("open", "x");
  ASSERT_EQ(0, ::chmod(secret.c_str(), 0600));
  ASSERT_EQ(0, ::chmod(open.c_str(), 0644));
  // Each wrong answer sets its own bit, so 3 means that both were wrong.
  int result = testing::RunAsNobody(
      [&] { return (FileExistsPrim(secret) == 0 ? 0 : 1) | (FileExistsPrim(open) == -1 ? 0 : 2); });
  if (result < 0) GTEST_SKIP() << "cannot run a child as user nobody here";
  EXPECT_EQ(0, result) << "1: the unreadable file was found, 2: the readable one was not";
}

}  // namespace
}  // namespace lorvant
