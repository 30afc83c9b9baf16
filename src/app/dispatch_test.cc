/*
 * Follows a command from the raw words to the exit code. The first tests call the text steps alone
 * (joining, normalising, matching); the later ones run ProgramStart on a context whose home
 * directory and drive C: are folders made for the test. Those runs are judged by their exit code,
 * the rows left on the screen, the error log and the files on disk. Many of them pin the order of
 * the start-up checks in MainDispatch: two things are wrong at once, and the message shown tells
 * which check came first.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "install/sample_files.h"
#include "screen/screen.h"
#include "support/board_fixture.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"
#include "system/exit_codes.h"
#include "system/trim.h"

namespace lorvant {
namespace {

using testing::ExitCode;
using testing::ScratchDir;
using testing::WriteHostFile;

// Quoting makes no difference: two words and one word holding a blank give the same tail. No words
// give the empty tail, which Dispatch answers with the plain help.
TEST(CommandTailTest, ArgumentsAreJoinedBySingleBlanks) {
  EXPECT_EQ("/TextName:john smith", CommandTailFromWords({"/TextName:john", "smith"}));
  EXPECT_EQ("/TextName:john smith", CommandTailFromWords({"/TextName:john smith"}));
  EXPECT_EQ("", CommandTailFromWords({}));
}

TEST(NormaliseCommandTailTest, FollowsTheFixedSteps) {
  // Blanks are skipped before the switch character is removed, not after it, so "/ TEXTDAYS:30"
  // keeps its blank, and only one of two slashes goes. The byte E4 stays as it is because only a
  // to z are upper-cased. The NUL case gives its length, 12 characters plus the NUL plus 4, since
  // a view made from the bare literal would end at the NUL.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/textdays:30", "TEXTDAYS:30"},
      {"\\TEXTDAYS:30", "TEXTDAYS:30"},
      {"   /TextName:john smith", "TEXTNAME:JOHN SMITH"},
      {"//TEXTDAYS:30", "/TEXTDAYS:30"},
      {"/ TEXTDAYS:30", " TEXTDAYS:30"},
      {"/TextFile:a\xE4z.zip", "TEXTFILE:A\xE4Z.ZIP"},
      {"/calldays:1:30\rrest", "CALLDAYS:1:30"},
      {std::string_view("/textdays:30\0rest", 17), "TEXTDAYS:30"},
      {"", ""},
      {"    ", ""},
  };
  for (const auto& [tail, text] : cases) EXPECT_EQ(text, NormaliseCommandTail(tail)) << tail;
}

// One tail as typed and the keyword of the row it must reach.
struct MatchCase {
  const char* tail;
  const char* keyword;  // nullptr: the help panel
};

// The key is cut to eight characters before it is compared. "TEXTDAYSX:30" is cut to "TEXTDAYS"
// and matches, while "TEXTDAY:30" gives "TEXTDAY:" and "/TEXTDAYS:30", left over from the doubled
// slash, gives "/TEXTDAY", and neither is in the table.
TEST(MatchCommandTest, ComparesTheFirstEightCharacters) {
  const MatchCase cases[] = {
      {"/textdays:30", "TEXTDAYS"},
      {"\\TEXTDAYS:30", "TEXTDAYS"},
      {"TEXTDAYS:30", "TEXTDAYS"},
      {"/TEXTDAYSX:30", "TEXTDAYS"},
      {"/ TEXTDAYS:30", "TEXTDAYS"},
      {"/TEXTDAYS", "TEXTDAYS"},
      {"//TEXTDAYS:30", nullptr},
      {"TEXTDAY:30", nullptr},
      {"", nullptr},
      {"/HELP", nullptr},
      {"/TextName:x", "TEXTNAME"},
      {"/TextFile:x", "TEXTFILE"},
      {"/CallDays:1:30", "CALLDAYS"},
      {"/CallName:1:john", "CALLNAME"},
  };
  for (const MatchCase& c : cases) {
    // Normalised first, as MainDispatch does: MatchCommand trims blanks but does not take off a
    // switch character.
    const CommandRow* row = MatchCommand(NormaliseCommandTail(c.tail));
    if (c.keyword == nullptr) {
      EXPECT_EQ(nullptr, row) << c.tail;
    } else {
      // An assertion that ends the test, because the next line reads through row.
      ASSERT_NE(nullptr, row) << c.tail;
      EXPECT_EQ(c.keyword, row->keyword) << c.tail;
    }
  }
}

// Each command reaches its own engine with its own mode: the log it names is purged by what
// its panel's title says, and the other log is left as it was.
TEST(DispatchPurgeTest, EachCommandPurgesItsLogByItsMode) {
  using testing::BoardFixture;
  using testing::CallBlock;
  using testing::DownloadLine;
  using testing::JoinLines;
  // With the clock at 12-22-2026 and 30 days to keep, the old day is 354 days back and the new one
  // 2, so neither date is near the limit.
  const std::string oldDay = "01-02-2026", newDay = "12-20-2026";
  // Each download mode removes a different line: by days d1, by the name MARY d2, by the file
  // C.ZIP d3. A command sent to the wrong mode therefore leaves a different file.
  const std::string d1 = DownloadLine("JOHN DOE", oldDay, "A.ZIP"),
                    d2 = DownloadLine("MARY", newDay, "B.ZIP"),
                    d3 = DownloadLine("JOHN DOE", newDay, "C.ZIP");
  const std::string s = testing::CallerSeparator();
  // RAY COOK has an old and a new call, so a purge by days removes c1 alone and a purge by his
  // name removes c1 and c3. The separator s stays in both results.
  const std::string c1 = CallBlock(testing::ShortDate(oldDay), "RAY COOK"),
                    c2 = CallBlock(testing::ShortDate(newDay), "MARY SMITH"),
                    c3 = CallBlock(testing::ShortDate(newDay), "RAY COOK");
  const std::string downloads = JoinLines({d1, d2, d3}), calls = s + c1 + c2 + c3;
  struct Case {
    const char* tail;
    const char* title;
    int titleRow;  // the top border of the totals panel
    std::string downloadsAfter, callsAfter;
  } cases[] = {
      {"/TextDays:30", "Purge By Number Of Days", 9, JoinLines({d2, d3}), calls},
      {"/TextName:mary", "Purge By User Name", 9, JoinLines({d1, d3}), calls},
      {"/TextFile:c.zip", "Purge By File Name", 9, JoinLines({d1, d2}), calls},
      {"/CallDays:1:30", "Purge By Number Of Days", 4, downloads, s + c2 + c3},
      {"/CallName:1:ray cook", "Purge By User Name", 4, downloads, s + c2},
  };
  // Each case gets a new board and context, because the run before has already rewritten one of
  // the logs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    BoardFixture board;
    board.WriteStandardBoard();
    board.Write(BoardFixture::kDownloadTxt, downloads);
    board.Write(BoardFixture::kCallerLog, calls);
    testing::TestContext t;
    board.Configure(t.ctx);
    t.clock.SetDate("12-22-2026");
    t.ctx.commandTail = c.tail;
    EXPECT_EQ(kExitPurged, ExitCode([&] { return ProgramStart(t.ctx); }));
    EXPECT_NE(std::string::npos, t.Text(c.titleRow).find(c.title)) << t.Text(c.titleRow);
    // Compared inside EXPECT_TRUE, so a failure prints the log's name and not the contents of both
    // versions.
    EXPECT_TRUE(c.downloadsAfter == board.Read(BoardFixture::kDownloadTxt)) << "Download.txt";
    EXPECT_TRUE(c.callsAfter == board.Read(BoardFixture::kCallerLog)) << "the caller log";
  }
}

// Whole start-up runs on the sample installation in a temporary folder; drive C: is an
// empty folder of its own, so a recognised command finds no board there.
class StartupTest : public ::testing::Test {
 protected:
  // The path operator binds tighter than the plus, so each folder is built before it is appended
  // to its variable.
  StartupTest() {
    testing::CopySampleInstall(home());
    testing::MakeFolders(tmp_ / "C");
    t_.ctx.env = Environment({"LORVANT=" + home(), "LORVANT_DRIVES=C=" + tmp_ / "C"});
  }
  std::string home() const { return tmp_ / "lor"; }
  std::string file(const char* name) const { return home() + "/" + name; }
  // Uses the fixture's own context, which keeps its state between calls. Tests that loop over
  // several tails make a fresh context instead and copy only the environment.
  int Run(const std::string& tail) {
    t_.ctx.commandTail = tail;
    return ExitCode([&] { return ProgramStart(t_.ctx); });
  }
  std::string Row(int row) { return TrimBlanks(t_.Text(row)); }
  // Reads exactly the 38 characters of the first usage line, so borders or text beside it do not
  // matter.
  bool HelpShown() { return t_.Text(18, 14, 38) == " LorPurge /TextDays:NumberOfDaysToKeep"; }

  // Declared before t_ so that it is destroyed after it: the folder outlives the context that
  // works in it.
  ScratchDir tmp_;
  testing::TestContext t_;
};

TEST_F(StartupTest, EmptyCommandShowsTheHelpUnderInitalizing) {
  EXPECT_EQ(kExitNothingDone, Run(""));
  EXPECT_FALSE(testing::HostFileExists(tmp_ / "C/LORVANT.ERR")) << "asking for help is no failure";
  // MainDispatch clears the screen only when the tail is not empty, so the start-up line is still
  // there above the help.
  EXPECT_EQ("Initalizing...", Row(1));
  EXPECT_EQ(MakeAttr(15, 0), t_.grid().At(1, 1).attr);
  EXPECT_TRUE(HelpShown());
  EXPECT_EQ(0, t_.ctx.err.RetryCount);
}

TEST_F(StartupTest, UnknownCommandShowsTheHelpOnACleanScreen) {
  for (const char* tail : {"//TEXTDAYS:30", "TEXTDAY:30"}) {
    testing::TestContext t;
    t.ctx.env = t_.ctx.env;
    t.ctx.commandTail = tail;
    EXPECT_EQ(kExitUsage, ExitCode([&] { return ProgramStart(t.ctx); })) << tail;
    EXPECT_EQ("", TrimBlanks(t.Text(1))) << tail;
    EXPECT_EQ(" LorPurge /TextDays:NumberOfDaysToKeep", t.Text(18, 14, 38)) << tail;
  }
  // Each is written to the error log with the command line as given.
  const std::vector<std::string> log = testing::FileLines(tmp_ / "C/LORVANT.ERR");
  // Both runs append to the same log, five lines each, so the second entry starts at index 5 and
  // its last three lines are 7 to 9.
  ASSERT_EQ(10u, log.size());
  EXPECT_EQ("Command not recognised: TEXTDAY:30", log[7]);
  EXPECT_EQ("  Error Code 0:8", log[8]);
  EXPECT_EQ("  command line: TEXTDAY:30", log[9]);
}

TEST_F(StartupTest, RecognisedCommandGoesToItsEngine) {
  // Drive C: holds no board, so the engine notices the missing PCBoard.dat and returns.
  for (const char* tail :
       {"/textdays:30", "\\TEXTDAYS:30", "TEXTDAYS:30", "/TEXTDAYSX:30", "/CallDays:1:30"}) {
    testing::TestContext t;
    t.ctx.env = t_.ctx.env;
    t.ctx.commandTail = tail;
    // This code, unlike kExitUsage, can only come from beyond the keyword match, so it shows that
    // the row was found and its engine called.
    EXPECT_EQ(kExitBoardFileMissing, ExitCode([&] { return ProgramStart(t.ctx); })) << tail;
    EXPECT_NE(" LorPurge /TextDays:NumberOfDaysToKeep", t.Text(18, 14, 38)) << tail;
    EXPECT_NE(std::string::npos, t.Text(2).find("C:\\PCB\\PCBOARD.DAT")) << tail;
  }
}

// The keywords match here, but the engine rejects the argument and Dispatch turns that into the
// help. Drive C: has no board, yet the code is kExitUsage and not kExitBoardFileMissing, so the
// argument is checked before the board is looked for. "3O" ends in the letter O, not a zero.
TEST_F(StartupTest, RejectedArgumentShowsTheHelp) {
  for (const char* tail :
       {"/TEXTDAYS:0", "/TEXTDAYS:364", "/TEXTNAME:", "/CALLDAYS:1", "/TEXTDAYS:3O",
        "/TEXTDAYS:1e9", "/TEXTDAYS:30days", "/CALLDAYS:1x:30"}) {
    testing::TestContext t;
    t.ctx.env = t_.ctx.env;
    t.ctx.commandTail = tail;
    EXPECT_EQ(kExitUsage, ExitCode([&] { return ProgramStart(t.ctx); })) << tail;
    EXPECT_EQ(" LorPurge /TextDays:NumberOfDaysToKeep", t.Text(18, 14, 38)) << tail;
  }
}

TEST(DispatchPurgeTest, PurgeOnAConfiguredBoardEndsWithTen) {
  testing::BoardFixture board;
  board.WriteStandardBoard();
  board.Write(testing::BoardFixture::kDownloadTxt,
              testing::JoinLines({testing::DownloadLine("JOHN DOE", "01-02-2026", "A.ZIP"),
                                  testing::DownloadLine("JOHN DOE", "12-20-2026", "B.ZIP")}));
  testing::TestContext t;
  board.Configure(t.ctx);
  t.clock.SetDate("12-22-2026");
  t.ctx.commandTail = "/textdays:30";
  // The number is written out, so changing the value of kExitPurged, which callers of the program
  // see, fails here.
  EXPECT_EQ(10, ExitCode([&] { return ProgramStart(t.ctx); }));
  EXPECT_EQ(testing::JoinLines({testing::DownloadLine("JOHN DOE", "12-20-2026", "B.ZIP")}),
            board.Read(testing::BoardFixture::kDownloadTxt));
}

// With both files gone, the message must be the one about the configuration, because LoadOptions
// runs before OpenTextResourceFile.
TEST_F(StartupTest, OptionsAreCheckedBeforeTheTextFile) {
  std::filesystem::remove(file("Lorvant.opt"));
  std::filesystem::remove(file("Lorvant.dat"));
  EXPECT_EQ(kExitInstallation, Run(""));
  EXPECT_EQ("Lorvantool Not Configured!", Row(1));
  EXPECT_EQ("", Row(2));
}

TEST_F(StartupTest, MissingTextFileStopsBeforeTheScreenIsSetUp) {
  std::filesystem::remove(file("Lorvant.dat"));
  EXPECT_EQ(kExitInstallation, Run("/TEXTDAYS:30"));
  EXPECT_EQ("Lorvantool Text File Not Found!", Row(1));
  // The folder is shown upper-cased, but the file name keeps its own case.
  EXPECT_EQ("File name : " + UpperCase(home()) + "/Lorvant.dat", Row(2));
  EXPECT_EQ("Exiting", Row(3));
}

TEST_F(StartupTest, IncompleteNodeFileStopsAfterInitalizing) {
  WriteHostFile(file("Lorvant.cfg"), std::string(86, ' '));
  EXPECT_EQ(kExitInstallation, Run(""));
  EXPECT_EQ("Lorvantool Not Configured!", Row(1));
  // An empty tail that got as far as Dispatch would show the help, so its absence proves the run
  // stopped earlier.
  EXPECT_FALSE(HelpShown());
}

TEST_F(StartupTest, WrongVersionTagStopsTheRun) {
  std::string options = SampleOptions();
  // Only the first byte differs from the valid sample, so nothing else can be the cause of the
  // refusal.
  options[0] = 'V';
  WriteHostFile(file("Lorvant.opt"), options);
  EXPECT_EQ(kExitInstallation, Run("/TEXTDAYS:30"));
  EXPECT_EQ("Lorvantool Not Configured!", Row(1));
}

// No installation at all: the run says where it looked, how the folder is found and what
// writes one, and creates nothing (no Lorvant.opt, no LORVANT.ERR).
TEST_F(StartupTest, NoInstallationIsToldAndNothingIsCreated) {
  struct Case {
    std::vector<std::string> env;
    std::string where, found;
  };
  // The three ways to a folder: a host path, a DOS path shown with the host path it maps to, and
  // no LORVANT at all. The last falls through to the current folder, so the tests must be run from
  // a folder without an installation.
  const Case cases[] = {
      {{"LORVANT=" + tmp_ / "missing", "LORVANT_DRIVES=C=" + tmp_ / "C"},
       "No installation in " + tmp_.path() + "/missing/",
       "That is the folder LORVANT names."},
      {{"LORVANT=C:\\NOWHERE", "LORVANT_DRIVES=C=" + tmp_ / "C"},
       "No installation in C:\\NOWHERE\\ (" + tmp_.path() + "/C/NOWHERE/)",
       "That is the folder LORVANT names."},
      {{"LORVANT_DRIVES=C=" + tmp_ / "C", "PATH=/usr/bin"},
       "(the current folder)",
       "LORVANT names no folder and no PATH folder holds lorpurge and Lorvant.dat."},
  };
  // Lists names only: a file created or removed shows up, one rewritten in place does not.
  auto tree = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp_.path())) {
      names.push_back(entry.path().string());
    }
    return names;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.front());
    t_.ctx.env = Environment(c.env);
    // The context is shared by the cases, so the installation found by the last one and its
    // reports are cleared; otherwise the count of six below would include older lines.
    t_.ctx.install = {};
    t_.backend.reports.clear();
    const auto before = tree();
    EXPECT_EQ(kExitInstallation, Run("/TEXTDAYS:30"));
    EXPECT_EQ("Lorvantool Not Configured!", Row(1));
    const std::vector<std::string>& told = t_.backend.reports;
    ASSERT_EQ(6u, told.size());
    EXPECT_NE(std::string::npos, told[1].find(c.where)) << told[1];
    EXPECT_EQ("  (no Lorvant.opt, Lorvant.cfg or Lorvant.dat there).", told[2]);
    EXPECT_NE(std::string::npos, told[3].find(c.found)) << told[3];
    EXPECT_EQ("The folder is the one LORVANT names, else one on PATH, else the current one.",
              told[4]);
    EXPECT_EQ("lorvant-setup DIR BOARDDIR writes an installation; LORVANT=DIR then finds it.",
              told[5]);
    EXPECT_EQ(before, tree());
  }
}

// An immutable home directory is one where the lock file cannot be made: the installation
// cannot purge, and the message says why instead of blaming file sharing. (A host that
// grants no locks at all is run as the real program: tests/failures_e2e_test.cc.)
class NoSharingTest : public StartupTest {
 protected:
  // Skips where the flag cannot be set, since the home directory would then still accept the lock
  // file and the tests would prove nothing.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "chattr +i needs root";
    if (std::system(("chattr +i '" + home() + "' 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "the filesystem of " << home() << " has no immutable attribute";
    }
    // Set only once chattr has succeeded, so TearDown, which runs after a skip as well, takes off
    // only a flag that was put on.
    immutable_ = true;
  }
  // Nothing inside an immutable folder can be deleted, so the flag has to come off before the
  // scratch folder is cleaned up.
  void TearDown() override {
    if (immutable_) std::system(("chattr -i '" + home() + "'").c_str());
  }
  bool immutable_ = false;
};

TEST_F(NoSharingTest, ALockFileThatCannotBeMadeIsNamedWithItsFolderAndCause) {
  // CheckSharing comes before the tail is looked at, so even a request for the help stops here.
  EXPECT_EQ(kExitInstallation, Run(""));
  EXPECT_EQ("Lorvantool cannot make its lock file LORVANT.LCK in the home directory", Row(1));
  EXPECT_EQ(home() + "/", Row(2));  // a native home as the host spells it
  EXPECT_EQ("Operation not permitted", Row(3));
  // SharingMissing sounds the speaker; a lock file that cannot be made takes the other branch,
  // which stays silent.
  EXPECT_TRUE(t_.screen.speaker.played.empty());
  const std::vector<std::string> log = testing::FileLines(tmp_ / "C/LORVANT.ERR");
  ASSERT_EQ(6u, log.size());
  EXPECT_EQ("Lorvantool cannot make its lock file LORVANT.LCK in the home directory", log[2]);
  EXPECT_EQ("  host path: " + home() + "/LORVANT.LCK", log[4]);
  EXPECT_EQ("  Operation not permitted", log[5]);
}

// With NS, CheckSharing returns before it probes, so the lock file is never tried and the help
// appears as usual.
TEST_F(NoSharingTest, NsInLorvantStartsAllTheSame) {
  t_.ctx.env = Environment({"LORVANT=" + home() + ";NS", "LORVANT_DRIVES=C=" + tmp_ / "C"});
  EXPECT_EQ(0, Run(""));
  EXPECT_TRUE(HelpShown());
}

TEST_F(NoSharingTest, UnconfiguredInstallationSaysSoFirst) {
  // The flag is lifted just long enough to replace the options file, then set again so that both
  // faults are present. LoadOptions runs before CheckSharing, so the configuration is the one
  // reported.
  std::system(("chattr -i '" + home() + "'").c_str());
  WriteHostFile(file("Lorvant.opt"), std::string(284, ' '));
  std::system(("chattr +i '" + home() + "'").c_str());
  EXPECT_EQ(kExitInstallation, Run(""));
  EXPECT_EQ("Lorvantool Not Configured!", Row(1));
}

}  // namespace
}  // namespace lorvant
