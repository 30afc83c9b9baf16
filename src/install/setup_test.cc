// lorvant-setup's run in process: the board checked as the purge finds it (the purge's own
// survey of a board tree), the installation written, and what it says.
#include "install/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "board/board_survey.h"
#include "install/sample_files.h"
#include "support/board_fixture.h"
#include "support/host_files.h"
#include "support/program_run.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"

namespace lorvant {
namespace {

using testing::BoardFixture;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::ProgramRun;
using testing::ReadHostFile;
using testing::ScratchDir;

std::string Sample(const char* name) {
  return ReadHostFile(std::string(LORVANT_SOURCE_DIR) + "/install/sample/" + name);
}

// A board tree whose drive C: holds C:\PCB\PCBOARD.DAT (names in upper case, as a DOS
// emulator's folder has them), and lorvant-setup's run against it.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() { board_.WritePcbDat(); }

  // LORVANT_DRIVES maps drive C: and the drives given ("D=/x"), or is not set without mapDrives.
  ProgramRun RunSetup(const std::vector<std::string>& args, bool mapDrives = true,
                      const std::string& moreDrives = "") const {
    Host host;
    host.env = Environment({"PATH=/usr/bin:/bin"});
    if (mapDrives) {
      host.env.Set("LORVANT_DRIVES",
                   "C=" + board_.root() + (moreDrives.empty() ? "" : ";" + moreDrives));
    }
    const auto survey = [&host](const std::string& boardDir) {
      return SurveyBoard(host, boardDir);
    };
    std::ostringstream out, err;
    const int code = lorvant::RunSetup(ParseSetupArguments(args), host, survey, out, err);
    return {code, out.str(), err.str()};
  }
  // The installation directory, or a file in it.
  std::string Install(const std::string& name = "") const {
    return name.empty() ? tmp_ / "lor" : tmp_ / ("lor/" + name);
  }

  BoardFixture board_;
  ScratchDir tmp_;
};

TEST_F(SetupTest, WritesTheSampleInstallation) {
  ASSERT_EQ(0, RunSetup({tmp_ / "new/lor", "C:\\PCB\\"}).exitCode);
  for (const char* name : {"Lorvant.dat", "Lorvant.opt", "Lorvant.cfg"}) {
    EXPECT_EQ(Sample(name), ReadHostFile(tmp_ / "new/lor/" + name)) << name;
  }
  // Nothing but the three files: no temporary file was left behind.
  EXPECT_EQ(3, std::distance(std::filesystem::directory_iterator(tmp_ / "new/lor"),
                             std::filesystem::directory_iterator()));
}

TEST_F(SetupTest, SampleFilesHaveTheirFixedShape) {
  const std::string options = Sample("Lorvant.opt");
  ASSERT_EQ(285u, options.size());
  EXPECT_EQ("v1.0 ", options.substr(0, 5));
  EXPECT_EQ(kSampleToneFrequency,
            static_cast<uint8_t>(options[25]) | static_cast<uint8_t>(options[26]) << 8);
  EXPECT_EQ(0x40, static_cast<uint8_t>(options[283]));
  const std::string node = Sample("Lorvant.cfg");
  ASSERT_EQ(87u, node.size());
  EXPECT_EQ("C:\\PCB" + std::string(44, ' '), node.substr(4, 50));
  const std::string texts = Sample("Lorvant.dat");
  EXPECT_EQ(70u * 214 - 1 + 70, texts.size());
  EXPECT_EQ(SampleTextResource(), texts);
}

TEST_F(SetupTest, LeavesAnExistingInstallationAlone) {
  testing::MakeFolders(Install());
  testing::WriteHostFile(Install("Lorvant.opt"), "mine");
  EXPECT_EQ(1, RunSetup({Install(), "C:\\PCB"}).exitCode);
  EXPECT_EQ("mine", ReadHostFile(Install("Lorvant.opt")));
  EXPECT_EQ(0, RunSetup({"--force", Install(), board_.root() + "/PCB"}).exitCode);
  EXPECT_EQ(SampleOptions(), ReadHostFile(Install("Lorvant.opt")));
  EXPECT_EQ(SampleNodeFile(board_.root() + "/PCB"), ReadHostFile(Install("Lorvant.cfg")));
}

TEST_F(SetupTest, RefusesABoardDirectoryThatDoesNotFit) {
  EXPECT_EQ(2, RunSetup({Install(), std::string(51, 'D')}).exitCode);
  EXPECT_EQ(2, RunSetup({Install(), "--node", "0", "C:\\PCB"}).exitCode);
  EXPECT_EQ(2, RunSetup({Install(), "--node", "32768", "C:\\PCB"}).exitCode);
  EXPECT_EQ(2, RunSetup({Install(), "--node", "1", "C:\\PCB", "--node", "1", "C:\\PCB"}).exitCode);
  EXPECT_EQ(2, RunSetup({Install(), "--node", "2"}).exitCode);
  EXPECT_EQ(2, RunSetup({Install(), "--node", "2", "C:\\PCB"}).exitCode) << "no node 1";
  EXPECT_EQ(2, RunSetup({Install(), "  "}).exitCode);
  EXPECT_EQ(2, RunSetup({Install()}).exitCode);
  EXPECT_EQ(2, RunSetup({"--frobnicate", Install(), "C:\\PCB"}).exitCode);
  EXPECT_FALSE(testing::HostFileExists(Install("Lorvant.cfg")));
}

TEST_F(SetupTest, RefusesABoardWhosePcboardDatThePurgeWouldNotFind) {
  struct Case {
    const char* what;
    std::string boardDir;
    bool mapDrives;
    const char* said;  // part of the error
    int forcedCode;    // 3 where PCBoard.dat cannot even be placed
  };
  const Case cases[] = {
      {"a drive that LORVANT_DRIVES does not map", "Q:\\NOWHERE", true,
       "drive Q: of the board directory Q:\\NOWHERE is not mapped to a host folder\n  (add "
       "Q=/srv/dosbox/q (or wherever the host keeps the board's drive Q:) to LORVANT_DRIVES: "
       "LORVANT_DRIVES='C=",
       3},
      {"no LORVANT_DRIVES at all", "C:\\PCB", false,
       "(LORVANT_DRIVES is not set; it names the host folder of each of the board's DOS drives: "
       "set it, for example LORVANT_DRIVES='C=/srv/dosbox/c')",
       3},
      {"a relative path", "relative/pcb", true, "neither a DOS path", 0},
      {"a DOS folder without PCBoard.dat", "C:\\PCB\\MAIN", true, "no PCBoard.dat", 0},
      {"a native folder without PCBoard.dat", board_.root(), true, "no PCBoard.dat", 0},
      {"a DOS path the shell took the backslashes out of", "C:PCB", true,
       "give the path in single quotes, as in 'C:\\PCB\\MAIN'", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = RunSetup({Install(), c.boardDir}, c.mapDrives);
    EXPECT_EQ(4, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find(c.said)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Install()));
    // --force writes it all the same, with the same warning.
    const ProgramRun forced = RunSetup({"--force", Install(), c.boardDir}, c.mapDrives);
    EXPECT_EQ(c.forcedCode, forced.exitCode);
    EXPECT_NE(std::string::npos, forced.err.find(c.said)) << forced.err;
    EXPECT_EQ(SampleNodeFile(c.boardDir), ReadHostFile(Install("Lorvant.cfg")));
    std::filesystem::remove_all(Install());
  }
}

// A board directory longer than the node record's 50 characters is refused with the way out:
// a drive of LORVANT_DRIVES mapped to the folder above it, and the DOS path from there.
TEST_F(SetupTest, ABoardDirectoryTooLongForTheNodeRecordIsRefusedWithTheWayOut) {
  const std::string longDir = "/srv/bbs/a-folder-deep-down/in-a-tree/of-many-folders/pcb";
  const ProgramRun run = RunSetup({Install(), longDir});
  EXPECT_EQ(2, run.exitCode);
  EXPECT_NE(std::string::npos, run.err.find("the board directory " + longDir +
                                            " is 57 characters long; a node "
                                            "record of Lorvant.cfg holds at most 50"))
      << run.err;
  EXPECT_NE(
      std::string::npos,
      run.err.find("(add D=/srv/bbs/a-folder-deep-down/in-a-tree/of-many-folders (a drive for "
                   "the folder above it) to LORVANT_DRIVES and give BOARDDIR as the DOS path "
                   "from there, D:\\pcb: LORVANT_DRIVES='C=" +
                   board_.root() + ";D=/srv/bbs/a-folder-deep-down/in-a-tree/of-many-folders')"))
      << run.err;
  // Inside a mapped drive the DOS name is offered as it is.
  const std::string inside = board_.root() + "/PCB/" + std::string(25, 'X');
  ASSERT_GT(inside.size(), 50u);
  const ProgramRun mapped = RunSetup({Install(), inside});
  EXPECT_EQ(2, mapped.exitCode);
  EXPECT_NE(std::string::npos, mapped.err.find("give it as the board does, C:\\PCB\\"))
      << mapped.err;
  EXPECT_FALSE(std::filesystem::exists(Install()));
}

// The board's MAIN folder given for its board directory: the folder above it holds the board's
// PCBoard.dat, and the refusal says so.
TEST_F(SetupTest, AFolderWhoseParentHoldsPcbDatSaysSo) {
  board_.Write(BoardFixture::kDownloadTxt, "");
  const ProgramRun run = RunSetup({Install(), "C:\\PCB\\MAIN"});
  EXPECT_EQ(4, run.exitCode);
  EXPECT_NE(std::string::npos,
            run.err.find("(the folder above it, C:\\PCB (" + board_.root() +
                         "/PCB), holds a PCBoard.dat: is that the board directory?)"))
      << run.err;
}

// A board of three nodes, each with a board directory and a PCBoard.dat of its own: one
// record per node, in the order of their numbers. Node 3 has no caller log yet and the board
// no Download.txt: the runs to try are those that run on the board as it is.
TEST_F(SetupTest, WritesOneRecordPerNode) {
  for (int n = 1; n <= 3; ++n) {
    auto spec = testing::StandardPcbDat();
    spec.lines[30] = "C:\\NODE" + std::to_string(n) + "\\CALLER";
    spec.lines[91] = std::to_string(n);
    board_.WritePcbDat(spec, "C:\\NODE" + std::to_string(n) + "\\PCBOARD.DAT");
  }
  for (int n = 1; n <= 2; ++n) {
    board_.Write("C:\\NODE" + std::to_string(n) + "\\CALLER" + std::to_string(n),
                 testing::CallBlock("12-01-26", "JOHN DOE", n));
  }
  const ProgramRun run = RunSetup({Install(), "--node", "1", "C:\\NODE1", "--node", "3",
                                   "C:\\NODE3", "--node", "2", "C:\\NODE2"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(SampleNodeFile("C:\\NODE1") + SampleNodeFile("C:\\NODE2") + SampleNodeFile("C:\\NODE3"),
            ReadHostFile(Install("Lorvant.cfg")));
  for (int n = 1; n <= 3; ++n) {
    const std::string node = std::to_string(n);
    EXPECT_NE(std::string::npos, run.out.find("Node " + node + ": board directory C:\\NODE" + node))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find(board_.root() + "/NODE" + node + "/CALLER" + node))
        << run.out;
  }
  EXPECT_NE(std::string::npos, run.out.find(board_.root() + "/NODE3/CALLER3 (missing)\n"));
  EXPECT_THAT(run.out,
              EndsWith("First runs to try (dry runs: they show what would go and change "
                       "nothing):\n"
                       "  # node 1's caller log\n"
                       "  lorpurge --dry-run /CallDays:1:30\n"
                       "  # every node's caller log that is there (node 3 has none yet)\n"
                       "  lorpurge --dry-run --all-nodes --skip-missing /CallDays:1:30\n"));
  EXPECT_EQ("", run.err);
  // The positional BOARDDIR is node 1's; a node not given takes record 1's directory.
  std::filesystem::remove_all(Install());
  ASSERT_EQ(0, RunSetup({Install(), "C:\\NODE1", "--node", "3", "C:\\NODE3"}).exitCode);
  EXPECT_EQ(SampleNodeFile("C:\\NODE1") + SampleNodeFile("C:\\NODE1") + SampleNodeFile("C:\\NODE3"),
            ReadHostFile(Install("Lorvant.cfg")));
}

TEST_F(SetupTest, ACheckSeesPcboardDatAsThePurgeDoes) {
  // A lower-case name on disk is found, as the purge finds it.
  ScratchDir native;
  testing::WriteHostFile(native / "pcboard.dat", std::string(100, '\n'));
  EXPECT_EQ(0, RunSetup({Install(), native.path()}).exitCode);
  // An empty PCBoard.dat, or one too short for the lines the purges read, is refused.
  testing::WriteHostFile(native / "pcboard.dat", "");
  EXPECT_EQ(4, RunSetup({tmp_ / "other", native.path()}).exitCode);
  testing::WriteHostFile(native / "pcboard.dat", std::string(89, '\n'));
  const ProgramRun shortFile = RunSetup({tmp_ / "other", native.path()});
  EXPECT_EQ(4, shortFile.exitCode);
  EXPECT_NE(std::string::npos, shortFile.err.find("89 lines")) << shortFile.err;
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "other"));
}

TEST_F(SetupTest, EmptyInstallationFilesCountAsAbsent) {
  // What a run of lorpurge in an unconfigured folder leaves behind.
  testing::MakeFolders(Install());
  testing::WriteHostFile(Install("Lorvant.opt"), "");
  testing::WriteHostFile(Install("Lorvant.cfg"), "");
  EXPECT_EQ(0, RunSetup({Install(), "C:\\PCB"}).exitCode);
  EXPECT_EQ(SampleOptions(), ReadHostFile(Install("Lorvant.opt")));
  EXPECT_EQ(SampleNodeFile("C:\\PCB"), ReadHostFile(Install("Lorvant.cfg")));
}

TEST_F(SetupTest, ReplacesAnInstallationUnderTheNamesItHasInAnyCase) {
  // A DOS-made installation in upper case: kept without --force, replaced under its own
  // names with it, never given a second Lorvant.opt beside LORVANT.OPT.
  testing::MakeFolders(Install());
  testing::WriteHostFile(Install("LORVANT.OPT"), "mine");
  EXPECT_EQ(1, RunSetup({Install(), "C:\\PCB"}).exitCode);
  EXPECT_EQ(0, RunSetup({"--force", Install(), "C:\\PCB"}).exitCode);
  EXPECT_EQ(SampleOptions(), ReadHostFile(Install("LORVANT.OPT")));
  EXPECT_FALSE(std::filesystem::exists(Install("Lorvant.opt")) &&
               !std::filesystem::equivalent(Install("Lorvant.opt"), Install("LORVANT.OPT")));
  EXPECT_EQ(3, std::distance(std::filesystem::directory_iterator(Install()),
                             std::filesystem::directory_iterator()));
}

TEST_F(SetupTest, SaysWhatToSetAndWhichLogsTheBoardNames) {
  board_.Write(BoardFixture::kDownloadTxt, "FILE.ZIP,JOHN DOE,12-01-2026,10:00\r\n");
  const ProgramRun run = RunSetup({Install(), "C:\\PCB"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  for (const std::string& line : std::vector<std::string>{
           "  export LORVANT='" + Install() + "'",
           "  export LORVANT_DRIVES='C=" + board_.root() + "'",
           "  LORVANT=" + Install(),
           "  LORVANT_DRIVES=C=" + board_.root(),
           std::string("  lorpurge --dry-run /TextDays:90"),
           board_.root() + "/PCB/PCBOARD.DAT (there)",
           board_.root() + "/PCB/MAIN/DOWNLOAD.TXT (there)",
           board_.root() + "/PCB/MAIN/CALLER1 (missing)",
       }) {
    EXPECT_NE(std::string::npos, run.out.find(line)) << line << "\n" << run.out;
  }
}

// Relative paths are the current folder's: lorvant-setup prints them absolute, and lorpurge
// run from the same folder with the same relative LORVANT and LORVANT_DRIVES finds the
// installation and the board and names them by their absolute paths.
TEST_F(SetupTest, ALinkAtAnInstallationFileIsNeverWrittenThrough) {
  testing::MakeFolders(Install());
  std::filesystem::create_symlink(tmp_ / "elsewhere-Lorvant.cfg", Install("Lorvant.cfg"));
  EXPECT_EQ(1, RunSetup({Install(), "C:\\PCB"}).exitCode) << "a link counts as an existing file";
  EXPECT_EQ(0, RunSetup({"--force", Install(), "C:\\PCB"}).exitCode);
  EXPECT_FALSE(std::filesystem::is_symlink(Install("Lorvant.cfg"))) << "replaced, as a link";
  EXPECT_EQ(Sample("Lorvant.cfg"), ReadHostFile(Install("Lorvant.cfg")));
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "elsewhere-Lorvant.cfg"));
}

// The inode number of each installation file, to tell a file written again from one left.
std::vector<ino_t> Inodes(const std::string& dir) {
  std::vector<ino_t> inodes;
  for (const char* name : {"Lorvant.dat", "Lorvant.opt", "Lorvant.cfg"}) {
    struct stat st {};
    inodes.push_back(::lstat((dir + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0);
  }
  return inodes;
}

// PCBoard.dat names its logs on drive D:, which LORVANT_DRIVES does not map: the installation
// is written, each log says what to add to LORVANT_DRIVES, and the run ends with a warning
// line and 3. Once D: is mapped, a second run finds the installation as it would write it,
// rewrites nothing and says what to try.
TEST_F(SetupTest, ALogThatCannotBePlacedEndsWithAWarningAndAFirstRunOnceItCan) {
  auto spec = testing::StandardPcbDat();
  spec.lines[30] = "D:\\LOGS\\CALLER";
  spec.lines[46] = "D:\\LOGS\\DOWNLOAD.TXT";
  board_.WritePcbDat(spec);
  ScratchDir driveD;
  testing::WriteHostFile(driveD / "LOGS/CALLER1", testing::CallBlock("12-01-26", "JOHN DOE"));
  const ProgramRun run = RunSetup({Install(), "C:\\PCB"});
  EXPECT_EQ(3, run.exitCode);
  EXPECT_THAT(run.out, HasSubstr("D:\\LOGS\\DOWNLOAD.TXT\n" + std::string(39, ' ') +
                                 "cannot be placed: drive D: is not mapped to a host folder; add "
                                 "D=/srv/dosbox/d (or wherever the host keeps the board's drive "
                                 "D:) to LORVANT_DRIVES: LORVANT_DRIVES='C=" +
                                 board_.root() + ";D=/srv/dosbox/d'\n"));
  EXPECT_THAT(run.out, HasSubstr("D:\\LOGS\\CALLER1\n" + std::string(39, ' ') +
                                 "cannot be placed: drive D: is not mapped to a host folder (add "
                                 "it to LORVANT_DRIVES, as above)\n"));
  EXPECT_THAT(run.out, EndsWith("No first run to try yet: lorpurge finds no log of the board with "
                                "entries in it (a purge of a missing log stops with 4).\n"));
  EXPECT_THAT(run.err,
              EndsWith("\nlorvant-setup: WARNING: the installation is in place, but "
                       "lorpurge cannot place D:\\LOGS\\DOWNLOAD.TXT and D:\\LOGS\\CALLER1 "
                       "(see \"cannot be placed\" above)\n"));
  EXPECT_EQ(Sample("Lorvant.cfg"), ReadHostFile(Install("Lorvant.cfg")));

  const std::vector<ino_t> written = Inodes(Install());
  const ProgramRun again = RunSetup({Install(), "C:\\PCB"}, true, "D=" + driveD.path());
  EXPECT_EQ(0, again.exitCode) << again.err;
  EXPECT_EQ("", again.err);
  EXPECT_THAT(again.out, ::testing::StartsWith("Installation in " + Install() +
                                               " (board directory C:\\PCB) is as lorvant-setup "
                                               "writes it: nothing rewritten\n"));
  EXPECT_THAT(again.out, HasSubstr("  export LORVANT_DRIVES='C=" + board_.root() +
                                   ";D=" + driveD.path() + "'\n"));
  EXPECT_THAT(again.out, EndsWith("A first run to try (a dry run: it shows what would go and "
                                  "changes nothing):\n  # the caller log\n"
                                  "  lorpurge --dry-run /CallDays:1:30\n"));
  EXPECT_EQ(written, Inodes(Install()));
  // --force has nothing to replace either.
  EXPECT_EQ(0, RunSetup({"--force", Install(), "C:\\PCB"}, true, "D=" + driveD.path()).exitCode);
  EXPECT_EQ(written, Inodes(Install()));
}

// Only the files that differ are written; one that holds something else is still kept without
// --force, and named.
TEST_F(SetupTest, ASecondRunForAnotherBoardDirectoryIsRefusedNamingTheFileThatDiffers) {
  ASSERT_EQ(0, RunSetup({Install(), "C:\\PCB"}).exitCode);
  const std::vector<ino_t> written = Inodes(Install());
  const ProgramRun other = RunSetup({Install(), board_.root() + "/PCB"});
  EXPECT_EQ(1, other.exitCode);
  EXPECT_EQ("lorvant-setup: " + Install("Lorvant.cfg") +
                " already exists and is not what lorvant-setup writes for this board; --force "
                "replaces it\n",
            other.err);
  EXPECT_EQ(written, Inodes(Install()));
  EXPECT_EQ(0, RunSetup({"--force", Install(), board_.root() + "/PCB"}).exitCode);
  const std::vector<ino_t> forced = Inodes(Install());
  EXPECT_EQ(written[0], forced[0]) << "Lorvant.dat held what it would be written with";
  EXPECT_NE(written[2], forced[2]) << "Lorvant.cfg names the other board directory";
  EXPECT_EQ(SampleNodeFile(board_.root() + "/PCB"), ReadHostFile(Install("Lorvant.cfg")));
}

// DIR as a DOS path is placed through LORVANT_DRIVES, as lorpurge places LORVANT; one the shell
// took the backslashes out of, or on an unmapped drive, is refused with what to do.
TEST_F(SetupTest, ADosInstallationDirectoryIsPlacedThroughTheDriveMap) {
  const ProgramRun dos = RunSetup({"C:\\LOR", "C:\\PCB"});
  ASSERT_EQ(0, dos.exitCode) << dos.err;
  EXPECT_EQ(Sample("Lorvant.cfg"), ReadHostFile(board_.root() + "/LOR/Lorvant.cfg"));
  EXPECT_THAT(dos.out, HasSubstr("  LORVANT=" + board_.root() + "/LOR\n"));
  struct Case {
    const char* dir;
    const char* said;
  };
  const Case cases[] = {
      {"C:LOR",
       "lorvant-setup: DIR C:LOR has no backslash after its drive\n  (the shell takes the "
       "backslashes out of a path that is not quoted: C:\\PCB\\MAIN reaches lorvant-setup as "
       "C:PCBMAIN; give the path in single quotes, as in 'C:\\PCB\\MAIN'; for a folder of that "
       "name here, ./C:LOR)\n"},
      {"Q:\\LOR",
       "lorvant-setup: drive Q: of DIR Q:\\LOR is not mapped to a host folder\n  (add Q="},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunSetup({c.dir, "C:\\PCB"});
    EXPECT_EQ(2, run.exitCode) << c.dir;
    EXPECT_THAT(run.err, ::testing::StartsWith(c.said));
  }
  EXPECT_FALSE(std::filesystem::exists("C:LOR"));  // in the folder the run is in
}

}  // namespace
}  // namespace lorvant
