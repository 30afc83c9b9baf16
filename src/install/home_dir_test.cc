/*
 * Feeds made-up environments to FindHomeDir and checks the folder, the share flag and the mark of
 * how the folder was found: 1 for LORVANT, 2 for PATH, 0 for neither. The LORVANT cases need no
 * folders on disk, because a field is judged by its form alone; the PATH cases build real ones,
 * because there the files must exist. Expected folders are in upper case, as FindHomeDir converts
 * the fields before it uses them.
 */
#include "install/home_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/sample_install.h"
#include "support/scratch_dir.h"
#include "system/trim.h"

namespace lorvant {
namespace {

using testing::MakeFolders;
using testing::ScratchDir;
using testing::WriteHostFile;

// homeDir is the stored form: upper case with one separator at the end, or empty when no field
// names a folder.
struct LorvantCase {
  const char* value;
  const char* homeDir;
  bool skipShareCheck;
  int foundBy;
};

TEST(FindHomeDirTest, ReadsTheLorvantVariable) {
  // "c:\lorvant ; ns" splits into two fields that become C:\LORVANT and NS once upper-cased and
  // trimmed. LOR has neither ":\" nor a leading slash, so it names no folder.
  const LorvantCase cases[] = {
      {"D:\\TOOLS\\LOR", "D:\\TOOLS\\LOR\\", false, 1},
      {"D:\\", "D:\\", false, 1},
      {"c:\\lorvant ; ns", "C:\\LORVANT\\", true, 1},
      {"C:\\LORVANT;NS", "C:\\LORVANT\\", true, 1},
      {"NS", "", true, 0},
      {"LOR;NS", "", true, 0},
      {"ns;e:\\bbs\\lor\\;x:\\other", "E:\\BBS\\LOR\\", true, 1},
      {"/srv/Lorvant", "/SRV/LORVANT/", false, 1},
      {"/srv/lorvant/", "/SRV/LORVANT/", false, 1},
      // Doubled separators name the same folder; paths built on it get one.
      {"/srv//lorvant//", "/SRV/LORVANT/", false, 1},
      {"C:\\LOR\\\\", "C:\\LOR\\", false, 1},
      {"\t/opt/lor\t;NS", "/OPT/LOR/", true, 1},
      {"", "", false, 0},
  };
  for (const LorvantCase& c : cases) {
    // A fresh context each time: HomeDir and HomeFoundBy outlive a call, and a case without a
    // folder would show the one before it.
    ProgramContext ctx;
    ctx.env = Environment({"HOME=/root", std::string("LORVANT=") + c.value});
    FindHomeDir(ctx);
    EXPECT_EQ(c.homeDir, ctx.install.HomeDir) << c.value;
    EXPECT_EQ(c.skipShareCheck, ctx.install.SkipShareCheck) << c.value;
    EXPECT_EQ(c.foundBy, ctx.install.HomeFoundBy) << c.value;
  }
}

TEST(FindHomeDirTest, ReadsTheVariableAgainOnEveryCall) {
  ProgramContext ctx;
  ctx.env = Environment({"LORVANT=C:\\ONE;NS"});
  FindHomeDir(ctx);
  EXPECT_EQ("C:\\ONE\\", ctx.install.HomeDir);
  EXPECT_TRUE(ctx.install.SkipShareCheck);
  ctx.env = Environment({"LORVANT=C:\\TWO"});
  FindHomeDir(ctx);
  EXPECT_EQ("C:\\TWO\\", ctx.install.HomeDir);
  EXPECT_FALSE(ctx.install.SkipShareCheck);
}

TEST(FindHomeDirTest, NameOfTheVariableIsComparedInUpperCase) {
  ProgramContext ctx;
  // The first eight characters, upper-cased, are compared with "LORVANT=".
  ctx.env = Environment({"Lorvant=c:\\lor"});
  FindHomeDir(ctx);
  EXPECT_EQ("C:\\LOR\\", ctx.install.HomeDir);
}

class PathSearchTest : public ::testing::Test {
 protected:
  // A directory of the PATH holding the given files.
  std::string Dir(const std::string& name, std::initializer_list<const char*> files) {
    const std::string dir = tmp_ / name;
    MakeFolders(dir);
    for (const char* file : files) WriteHostFile(dir + "/" + file, "x");
    return dir;
  }
  // Replaces the whole environment but keeps ctx_.install, so a second Search in one test starts
  // from what the first one found.
  std::string Search(const std::string& path) {
    ctx_.env = Environment({"HOME=/root", "PATH=" + path});
    FindHomeDir(ctx_);
    return ctx_.install.HomeDir;
  }
  ScratchDir tmp_;
  ProgramContext ctx_;
};

TEST_F(PathSearchTest, PassesOverAnEntryWithOnlyTheProgram) {
  const std::string only = Dir("only", {"lorpurge"});
  const std::string both = Dir("both", {"lorpurge", "Lorvant.dat"});
  EXPECT_EQ(UpperCase(both) + "/", Search(only + ":" + both));
  EXPECT_EQ(2, ctx_.install.HomeFoundBy);
}

TEST_F(PathSearchTest, TriesEntriesWithAndWithoutTrailingSeparator) {
  const std::string both = Dir("both", {"lorpurge", "Lorvant.dat"});
  EXPECT_EQ(UpperCase(both) + "/", Search("/usr/bin:" + both + "/"));
  // Forgets the first result; with HomeDir still set PATH would not be searched again, and the
  // next check would prove nothing.
  ctx_.install = InstallState();
  EXPECT_EQ(UpperCase(both) + "/", Search("/usr/bin:" + both));
}

TEST_F(PathSearchTest, FindsADosTreeWithLorvantExe) {
  const std::string dos = Dir("dos", {"LORVANT.EXE", "LORVANT.DAT"});
  EXPECT_EQ(UpperCase(dos) + "/", Search(dos));
}

TEST_F(PathSearchTest, SearchesOnlyTheFirst25Entries) {
  const std::string both = Dir("both", {"lorpurge", "Lorvant.dat"});
  std::string path24;
  // These 24 entries put the good folder in place 25, the last one searched; one more entry moves
  // it to place 26, where it is not found.
  for (int i = 1; i <= 24; ++i) path24 += "/nonexistent/" + std::to_string(i) + ":";
  EXPECT_EQ(UpperCase(both) + "/", Search(path24 + both));
  ctx_.install = InstallState();
  EXPECT_EQ("", Search(path24 + "/nonexistent/25:" + both));
  EXPECT_EQ(0, ctx_.install.HomeFoundBy);
}

TEST_F(PathSearchTest, DirectoryFoundStaysForTheRun) {
  const std::string both = Dir("both", {"lorpurge", "Lorvant.dat"});
  EXPECT_EQ(UpperCase(both) + "/", Search(both));
  // This PATH does not hold the folder, but HomeDir is no longer empty, so SearchPath is not run.
  EXPECT_EQ(UpperCase(both) + "/", Search("/usr/bin"));
  // The variable, when it names a directory, still wins.
  ctx_.env = Environment({"LORVANT=C:\\LOR", "PATH=" + both});
  FindHomeDir(ctx_);
  EXPECT_EQ("C:\\LOR\\", ctx_.install.HomeDir);
}

TEST_F(PathSearchTest, NoDirectoryFoundMeansTheCurrentDirectory) {
  Dir("only", {"lorpurge"});
  EXPECT_EQ("", Search(tmp_ / "only" + ":/usr/bin"));
  // With the mark at 0 HomeDir is left empty, and names built on it are relative to the current
  // directory.
  EXPECT_EQ(0, ctx_.install.HomeFoundBy);
}

}  // namespace
}  // namespace lorvant
