// lorvant-setup run as the real program: what its main adds to the library's run
// (install/setup_test.cc), the command line from argv, --help and --version, the relative
// paths of the process made absolute, and the rights of a run as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/board_fixture.h"
#include "support/host_files.h"
#include "support/program_run.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"

namespace lorvant {
namespace {

using testing::BoardFixture;
using testing::ProgramRun;
using testing::ReadHostFile;
using testing::ScratchDir;

// A board tree whose drive C: holds C:\PCB\PCBOARD.DAT (names in upper case, as a DOS
// emulator's folder has them), and lorvant-setup run against it.
class SetupProgramTest : public ::testing::Test {
 protected:
  SetupProgramTest() { board_.WritePcbDat(); }

  ProgramRun RunSetup(std::vector<std::string> args, bool mapDrives = true) const {
    args.insert(args.begin(), LORVANT_BINARY_DIR "/lorvant-setup");
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    if (mapDrives) env.push_back("LORVANT_DRIVES=C=" + board_.root());
    return testing::RunProgram(args, tmp_.path(), env);
  }
  // The installation directory, or a file in it.
  std::string Install(const std::string& name = "") const {
    return name.empty() ? tmp_ / "lor" : tmp_ / ("lor/" + name);
  }

  BoardFixture board_;
  ScratchDir tmp_;
};

TEST_F(SetupProgramTest, HelpVersionAndAUsageFaultEndWithTheirCodes) {
  const ProgramRun help = RunSetup({"--help"});
  EXPECT_EQ(0, help.exitCode);
  EXPECT_EQ(0u, help.out.find("usage: lorvant-setup [--force] DIR BOARDDIR\n")) << help.out;
  const ProgramRun version = RunSetup({"--version"});
  EXPECT_EQ(0, version.exitCode);
  EXPECT_EQ(0u, version.out.find("lorvant-setup (Lorvantool) " LORVANT_VERSION "\n"))
      << version.out;
  const ProgramRun usage = RunSetup({"--frobnicate", Install(), "C:\\PCB"});
  EXPECT_EQ(2, usage.exitCode);
  EXPECT_EQ("lorvant-setup: unknown option --frobnicate\n",
            usage.err.substr(0, usage.err.find('\n') + 1));
  EXPECT_EQ(0, RunSetup({Install(), "C:\\PCB"}).exitCode);
  EXPECT_TRUE(testing::HostFileExists(Install("Lorvant.cfg")));
}

TEST_F(SetupProgramTest, RelativePathsAreTakenFromTheCurrentFolderAndPrintedAbsolute) {
  board_.Write(BoardFixture::kDownloadTxt, "D,JOHN DOE,12-01-2026,10:00,FILE.ZIP,Z,0,1\r\n");
  // Run from the folder that holds the board's tree; the installation goes beside it.
  const std::string folder = std::filesystem::path(board_.root()).parent_path();
  const std::string board = std::filesystem::path(board_.root()).filename();
  const std::string lor = board + "-lor";
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LORVANT_DRIVES=C=" + board};
  const ProgramRun setup =
      testing::RunProgram({LORVANT_BINARY_DIR "/lorvant-setup", lor, "C:\\PCB"}, folder, env);
  std::filesystem::remove_all(folder + "/" + lor);
  ASSERT_EQ(0, setup.exitCode) << setup.err;
  const std::string install = folder + "/" + lor;
  ASSERT_EQ(0, setup.exitCode) << setup.err;
  for (const std::string& line : {"  LORVANT=" + install, "  LORVANT_DRIVES=C=" + board_.root(),
                                  "  export LORVANT_DRIVES='C=" + board_.root() + "'"}) {
    EXPECT_NE(std::string::npos, setup.out.find(line + "\n")) << line << "\n" << setup.out;
  }
  // The installation lorpurge needs, in a relative folder of the board's tree.
  std::filesystem::copy(LORVANT_SOURCE_DIR "/install/sample", board_.root() + "/LOR");
  std::vector<std::string> purgeEnv = env;
  purgeEnv.push_back("LORVANT=" + board + "/LOR");
  const ProgramRun purge = testing::RunProgram(
      {LORVANT_BINARY_DIR "/lorpurge", "--dry-run", "/TextDays:30"}, folder, purgeEnv);
  EXPECT_EQ(0, purge.exitCode) << purge.out << purge.err;
  EXPECT_NE(std::string::npos,
            purge.out.find("log_host=" + board_.root() + "/PCB/MAIN/DOWNLOAD.TXT"))
      << purge.out;
}

TEST_F(SetupProgramTest, AsRootItWritesAnotherUsersFolderWithThatUsersRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kNobody = 65534;
  testing::MakeFolders(Install());
  ASSERT_EQ(0, ::chown(Install().c_str(), kNobody, kNobody));
  ASSERT_EQ(0, RunSetup({Install(), "C:\\PCB"}).exitCode);
  for (const char* name : {"Lorvant.dat", "Lorvant.opt", "Lorvant.cfg"}) {
    struct stat st;
    ASSERT_EQ(0, ::stat(Install(name).c_str(), &st)) << name;
    EXPECT_EQ(kNobody, st.st_uid) << name;
  }
}

}  // namespace
}  // namespace lorvant
