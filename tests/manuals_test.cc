// The three manuals in doc/: each renders through man -l and groff without a warning, has
// the sections a user looks for, and lorpurge(1) tells every exit code the program has.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::ScratchDir;

// The path leads into the source tree, so the tests read the manuals as they stand there and not
// an installed copy.
std::string Manual(const std::string& name) {
  return std::string(LORVANT_SOURCE_DIR) + "/doc/" + name;
}

class ManualsTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so without man or groff the two tests that
  // only read the text are skipped too.
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/man") || !std::filesystem::exists("/usr/bin/groff")) {
      GTEST_SKIP() << "man-db or groff is not installed";
    }
  }
  // The locale and width are pinned so that the rendering does not vary with the caller's
  // settings, and HOME is the scratch directory so that no personal man configuration is picked
  // up.
  ProgramRun Run(const std::vector<std::string>& argv) const {
    return RunProgram(argv, tmp_.path(),
                      {"PATH=/usr/bin:/bin", "HOME=" + tmp_.path(), "LC_ALL=C.UTF-8", "MANWIDTH=80",
                       "MANROFFSEQ="});
  }
  ScratchDir tmp_;
};

TEST_F(ManualsTest, EachRendersWithoutAWarning) {
  for (const char* name : {"lorpurge.1", "lorzip.1", "lorvant-setup.1", "lorpurge-ok.1"}) {
    SCOPED_TRACE(name);
    // As lintian checks a manual: man -l with every groff warning on.
    const ProgramRun man =
        Run({"/usr/bin/man", "--warnings=w", "-E", "UTF-8", "-l", "-Tutf8", "-Z", Manual(name)});
    EXPECT_EQ(0, man.exitCode);
    // A warning need not change the exit code, so the empty stderr is what proves there was none.
    EXPECT_EQ("", man.err);
    // Catches a run that succeeds but renders nothing.
    EXPECT_FALSE(man.out.empty());
    // With -z groff formats the page but prints only its diagnostics, so there is no output to
    // check here.
    const ProgramRun groff = Run({"/usr/bin/groff", "-ww", "-man", "-Tutf8", "-z", Manual(name)});
    EXPECT_EQ(0, groff.exitCode);
    EXPECT_EQ("", groff.err);
  }
}

TEST_F(ManualsTest, EachHasTheSectionsAUserLooksFor) {
  const std::vector<std::string> common = {"NAME",        "SYNOPSIS",    "DESCRIPTION", "EXAMPLES",
                                           "EXIT STATUS", "ENVIRONMENT", "FILES",       "SEE ALSO"};
  const std::vector<std::string> lorpurgeOnly = {"COMMANDS",
                                                 "OPTIONS",
                                                 "LOG FORMATS",
                                                 "SETTING UP A BOARD UNDER DOSBOX",
                                                 "SETTING UP A BOARD UNDER DOSEMU",
                                                 "RUNNING FROM CRON AND SYSTEMD",
                                                 "PUTTING PURGED ENTRIES BACK"};
  for (const char* name : {"lorpurge.1", "lorzip.1", "lorvant-setup.1", "lorpurge-ok.1"}) {
    SCOPED_TRACE(name);
    const std::string text = testing::ReadHostFile(Manual(name));
    // The version in the header is the build's.
    EXPECT_NE(std::string::npos, text.find("\"Lorvantool " LORVANT_VERSION "\""));
    // A fresh copy for each manual, so the sections added for lorpurge.1 are not demanded of the
    // others.
    std::vector<std::string> sections = common;
    if (std::string(name) == "lorpurge.1") {
      sections.insert(sections.end(), lorpurgeOnly.begin(), lorpurgeOnly.end());
    }
    for (const std::string& section : sections) {
      // The newlines on both sides make the heading a whole line: a longer title that starts with
      // "FILES" does not count, nor does a quoted one.
      EXPECT_NE(std::string::npos, text.find("\n.SH " + section + "\n")) << section;
    }
  }
}

TEST_F(ManualsTest, LorpurgeTellsEveryCommandAndExitCode) {
  const std::string text = testing::ReadHostFile(Manual("lorpurge.1"));
  for (const char* command :
       {"/TextDays:", "/TextName:", "/TextFile:", "/CallDays:", "/CallName:"}) {
    // In the synopsis, under COMMANDS and in an example.
    EXPECT_NE(std::string::npos, text.find(".BI " + std::string(command))) << command;
    // The dot does not match a newline, so the command must stand on the same line as a lorpurge
    // that begins it.
    EXPECT_TRUE(std::regex_search(text, std::regex("\nlorpurge .*" + std::string(command))))
        << command;
  }
  // This list is kept by hand: a new exit code is checked only once it is added here.
  for (int code : {kExitNothingDone, kExitStillLocked, kExitUsage, kExitInstallation,
                   kExitBoardFileMissing, kExitUndatableLine, kExitPurged, kExitLogNotReplaced,
                   kExitNotArchived, kExitLogHasOtherNames}) {
    // The closing newline keeps a longer number from matching: ".B 10" does not pass for code 1.
    EXPECT_NE(std::string::npos, text.find("\n.TP\n.B " + std::to_string(code) + "\n"))
        << "exit code " << code;
  }
  EXPECT_NE(std::string::npos, text.find(".BI " + std::to_string(kExitSignalBase) + "+ n"));
  // SuccessExitStatus makes systemd count exit code 10 as success. The number is a literal here,
  // so it does not follow a change in the constants.
  EXPECT_NE(std::string::npos, text.find("SuccessExitStatus=10"));
}

}  // namespace
}  // namespace lorvant
