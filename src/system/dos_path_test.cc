#include "system/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fault_disk.h"
#include "support/posix_files.h"
#include "support/scratch_dir.h"
#include "system/file_host.h"
#include "system/program_error.h"
#include "system/trim.h"

namespace lorvant {
namespace {

// A DOS emulator's host folders, names upper-case on disk as DOS wrote them, with a few
// files that a Linux tool named in mixed case.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("C/PCB/MAIN/CALLER", "");
    dir_.Write("C/PCB/DOWNLOAD.TXT", "");
    dir_.Write("C/LOR/Lorvant.opt", "");
    dir_.Write("C/DUPS/Dup", "");
    dir_.Write("C/DUPS/DUP", "");
    dir_.Write("D/FILE.TXT", "");
    env_.Set("LORVANT_DRIVES", "c=" + dir_ / "C" + "; D=" + dir_ / "D");
  }
  // The resolved path with the scratch folder written as "@".
  std::string Resolve(std::string_view path) {
    std::string host = ResolveDosPath(env_, testing::PosixFiles(), path);
    if (host.compare(0, dir_.path().size(), dir_.path()) == 0) {
      // Erase and insert rather than replace: GCC 12 at -O3 sees a false overlap (-Wrestrict)
      // in replace() with a literal.
      host.erase(0, dir_.path().size());
      host.insert(0, 1, '@');
    }
    return host;
  }
  // The code and message of the ProgramError the resolution raises.
  std::pair<int, std::string> Failure(std::string_view path) {
    try {
      ResolveDosPath(env_, testing::PosixFiles(), path);
    } catch (const ProgramError& e) {
      return {e.code(), e.what()};
    }
    return {0, ""};
  }

  testing::ScratchDir dir_;
  Environment env_;
};

TEST_F(DosPathTest, FindsEveryComponentWhateverTheCaseWritten) {
  struct Case {
    std::string dos, host;
  } cases[] = {
      {"C:\\PCB\\MAIN\\CALLER", "@/C/PCB/MAIN/CALLER"},
      {"c:\\pcb\\main\\caller", "@/C/PCB/MAIN/CALLER"},
      {"C:/Pcb/Download.txt", "@/C/PCB/DOWNLOAD.TXT"},
      {"C:\\LOR\\LORVANT.OPT", "@/C/LOR/Lorvant.opt"},
      {"d:\\file.txt", "@/D/FILE.TXT"},
      {"C:\\PCB\\\\MAIN\\", "@/C/PCB/MAIN/"},
      {"C:", "@/C"},
      {"\\pcb\\main", "@/C/PCB/MAIN"},
      // DOS never goes above the root of a drive.
      {"C:\\..\\..\\pcb\\.\\main\\..\\Download.txt", "@/C/PCB/DOWNLOAD.TXT"},
      // An exact name is taken even where another differs only in case.
      {"C:\\DUPS\\Dup", "@/C/DUPS/Dup"},
      {std::string("C:\\PCB\\DOWNLOAD.TXT\0junk", 24), "@/C/PCB/DOWNLOAD.TXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.host, Resolve(c.dos)) << c.dos;
}

TEST_F(DosPathTest, ADrivesFolderWithDoubledSeparatorsGivesPathsWithOne) {
  env_.Set("LORVANT_DRIVES", "C=" + dir_ / "" + "/C//");
  EXPECT_EQ("@/C/PCB/MAIN/CALLER", Resolve("C:\\PCB\\MAIN\\CALLER"));
  EXPECT_EQ("@/C/LOR/0101TXT.001", Resolve("C:\\LOR\\0101TXT.001"));
}

TEST_F(DosPathTest, NewNamesKeepTheCaseAsBuilt) {
  EXPECT_EQ("@/C/PCB/MAIN/CALLER.NEW", Resolve("C:\\pcb\\main\\CALLER.NEW"));
  EXPECT_EQ("@/C/PCB/New/Sub/x.Old", Resolve("c:\\Pcb\\New\\Sub\\x.Old"));
  EXPECT_EQ("", Resolve(""));
}

TEST_F(DosPathTest, NativePathsAreLookedUpComponentByComponentToo) {
  // Home directories come upper-cased: the whole host path may be in the wrong case.
  EXPECT_EQ("@/C/LOR/Lorvant.opt", Resolve(UpperCase(dir_ / "c/lor/lorvant.opt")));
  EXPECT_EQ("/tmp", ResolveDosPath(Environment(), testing::PosixFiles(), "\\TMP"));

  std::string cwd(4096, '\0');
  ASSERT_NE(nullptr, ::getcwd(cwd.data(), cwd.size()));
  ASSERT_EQ(0, ::chdir(dir_.path().c_str()));
  std::string relative = ResolveDosPath(env_, testing::PosixFiles(), "c\\pcb\\download.txt");
  ASSERT_EQ(0, ::chdir(cwd.c_str()));
  EXPECT_EQ("C/PCB/DOWNLOAD.TXT", relative);
}

TEST_F(DosPathTest, TrailingDotsAndBlanksAreNotPartOfADosName) {
  dir_.Write("C/PCB/MAIN/DOWNLOAD", "");
  struct Case {
    std::string dos, host;
  } cases[] = {
      // The board's DOWNLOAD. is the file DOS made of it, DOWNLOAD.
      {"C:\\PCB\\MAIN\\DOWNLOAD.", "@/C/PCB/MAIN/DOWNLOAD"},
      {"c:\\pcb\\main\\download..", "@/C/PCB/MAIN/DOWNLOAD"},
      {"C:\\PCB\\MAIN\\DOWNLOAD . ", "@/C/PCB/MAIN/DOWNLOAD"},
      {"C:\\PCB.\\MAIN \\CALLER", "@/C/PCB/MAIN/CALLER"},
      {"C:\\PCB\\DOWNLOAD.TXT.", "@/C/PCB/DOWNLOAD.TXT"},
      {"\\PCB\\MAIN.\\CALLER.", "@/C/PCB/MAIN/CALLER"},
      // A name that does not exist yet is made as DOS would make it.
      {"C:\\PCB\\MAIN\\DOWNLOAD.NEW.", "@/C/PCB/MAIN/DOWNLOAD.NEW"},
      // Dots inside a name, and the names . and .., are DOS's as well.
      {"C:\\PCB\\MAIN\\.\\..\\DOWNLOAD.TXT", "@/C/PCB/DOWNLOAD.TXT"},
      {"C:\\PCB\\MAIN\\..\\MAIN\\CALLER", "@/C/PCB/MAIN/CALLER"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.host, Resolve(c.dos)) << c.dos;
  // A native path names the host's own file, dots and all.
  EXPECT_EQ("@/C/PCB/MAIN/DOWNLOAD.", Resolve(dir_ / "C/PCB/MAIN/DOWNLOAD."));
}

TEST_F(DosPathTest, WithExtensionReplacesTheNamesExtensionOrAddsOne) {
  struct Case {
    const char* path;
    const char* newName;
  } cases[] = {
      {"C:\\PCB\\MAIN\\DOWNLOAD.TXT", "C:\\PCB\\MAIN\\DOWNLOAD.NEW"},
      {"C:\\PCB\\MAIN\\DL.TXT", "C:\\PCB\\MAIN\\DL.NEW"},
      {"C:\\PCB\\MAIN\\DOWNLOAD.", "C:\\PCB\\MAIN\\DOWNLOAD.NEW"},
      {"C:\\PCB\\MAIN\\DOWNLOAD..", "C:\\PCB\\MAIN\\DOWNLOAD.NEW"},
      {"C:\\PCB\\MAIN\\DOWNLOAD", "C:\\PCB\\MAIN\\DOWNLOAD.NEW"},
      {"C:\\PCB\\MAIN\\DL", "C:\\PCB\\MAIN\\DL.NEW"},
      {"C:\\PCB\\MAIN\\DOWNLOAD.T", "C:\\PCB\\MAIN\\DOWNLOAD.NEW"},
      {"C:\\PCB\\MAIN\\X.LOG", "C:\\PCB\\MAIN\\X.NEW"},
      {"C:\\PCB.DIR\\TRANSFER", "C:\\PCB.DIR\\TRANSFER.NEW"},
      {"C:\\PCB.DIR\\TRANSFER.LOG", "C:\\PCB.DIR\\TRANSFER.NEW"},
      {"F:DOWNLOAD.TXT", "F:DOWNLOAD.NEW"},
      {"DOWNLOAD", "DOWNLOAD.NEW"},
      {"/srv/bbs/pcb.main/download.txt", "/srv/bbs/pcb.main/download.NEW"},
      {"/srv/bbs/pcb.main/transfers", "/srv/bbs/pcb.main/transfers.NEW"},
      {"/srv/bbs/.transfers", "/srv/bbs/.transfers.NEW"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.newName, WithExtension(c.path, "NEW")) << c.path;
  EXPECT_EQ("C:\\PCB\\DOWNLOAD.OLD", WithExtension("C:\\PCB\\DOWNLOAD.", "OLD"));
}

TEST_F(DosPathTest, TwoNamesDifferingOnlyInCaseAreAnError) {
  auto [code, message] = Failure("C:\\DUPS\\dup");
  EXPECT_EQ(75, code);
  EXPECT_NE(message.find("Dup"), std::string::npos) << message;
  EXPECT_NE(message.find("DUP"), std::string::npos) << message;
}

// A folder or file that the host cannot look at or list is named with the host's cause, as
// it is on disk, never reported as a missing name under a path made up from the DOS one.
TEST_F(DosPathTest, AFailedLookOrListingIsTheHostsCauseNotAMissingName) {
  const struct {
    DiskOp op;
    std::string name, path;
  } cases[] = {
      {DiskOp::kStat, "C/PCB", "C:\\PCB\\DOWNLOAD.TXT"},
      {DiskOp::kStat, "C/PCB/DOWNLOAD.TXT", "C:\\PCB\\DOWNLOAD.TXT"},
      {DiskOp::kList, "LOR", "C:\\LOR\\LORVANT.OPT"},
  };
  for (const auto& c : cases) {
    FaultDisk disk(PosixDiskInstance());
    FileHost files(PosixDiskInstance());
    UseDisk use(files, disk);
    // A look names the path it is given; a listing, the folder it lists.
    disk.FailNamed(c.op, c.op == DiskOp::kStat ? dir_ / c.name : c.name, EIO);
    try {
      ResolveDosPath(env_, files, c.path);
      ADD_FAILURE() << c.path << " resolved although " << c.name << " could not be looked at";
    } catch (const ProgramError& e) {
      EXPECT_EQ(ErrorCodeFromErrno(EIO), e.code()) << c.path << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("Input/output error"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
    }
  }
}

TEST_F(DosPathTest, AnUnmappedDriveNamesTheDriveAndTheSetting) {
  auto [code, message] = Failure("e:\\PCB\\DOWNLOAD.TXT");
  EXPECT_EQ(76, code);
  EXPECT_NE(message.find("E:"), std::string::npos) << message;
  EXPECT_NE(message.find("LORVANT_DRIVES"), std::string::npos) << message;
  env_ = Environment();
  EXPECT_EQ(76, Failure("C:\\PCB").first);
}

}  // namespace
}  // namespace lorvant

namespace lorvant {
namespace {

TEST(ShownPathTest, DosPathsUpperCasedNativeOnesAsTheHostSpellsThem) {
  EXPECT_EQ(ShownPath("c:\\pcb\\Main\\download.txt", "/srv/c/PCB/MAIN/DOWNLOAD.TXT"),
            "C:\\PCB\\MAIN\\DOWNLOAD.TXT");
  EXPECT_EQ(ShownPath("/SRV/BBS/LORVANT/1223TXT.001", "/srv/bbs/lorvant/1223TXT.001"),
            "/srv/bbs/lorvant/1223TXT.001");
  EXPECT_EQ(ShownPath("/srv/bbs/pcb/Download.txt", ""), "/srv/bbs/pcb/Download.txt");
  EXPECT_TRUE(IsNativePath("/srv"));
  EXPECT_FALSE(IsNativePath("C:\\PCB"));
  EXPECT_FALSE(IsNativePath("\\PCB"));
}

}  // namespace
}  // namespace lorvant
