// --help and --version of the three programs, run as the real programs: taken before
// anything else on the command line, printed on standard output with exit code 0, in an
// empty folder that stays empty, with no installation anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/program_run.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::ScratchDir;

// Starts the built programs as child processes and compares their exit codes, standard output and
// standard error with expected text. Most runs go through the fixture's Run, which fixes the
// working folder and an environment that leads to no installation. Where a test needs an
// installation, it copies the sample one into the scratch folder and calls RunProgram with an
// environment of its own. After a run, Contents shows whether the working folder is still empty,
// so nothing but the programs may write there.
std::string Program(const std::string& name) { return LORVANT_BINARY_DIR "/" + name; }

// The names in a folder, with everything below them.
std::vector<std::string> Contents(const std::string& folder) {
  // Full paths, in whatever order the iterator gives them: the callers ask only whether the list
  // is empty, so nothing is sorted. A folder that does not exist makes the iterator throw.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().string());
  }
  return names;
}

// GoogleTest builds a new fixture for each TEST_F, so no test sees another's scratch folder; the
// cases looped over inside one test do share it.
class HostOptionsTest : public ::testing::Test {
 protected:
  // Only the working folder is made. "home", "nowhere" and "c" are just names under tmp_ until a
  // test creates them, and the checks that "nowhere" is still absent depend on that.
  HostOptionsTest() { std::filesystem::create_directories(folder()); }
  std::string folder() const { return tmp_ / "empty"; }
  // No installation: LORVANT names a folder that does not exist, PATH holds none.
  ProgramRun Run(const std::string& program, std::vector<std::string> args) const {
    // args is a by-value copy, so the caller's case table is unchanged; the program's path becomes
    // the first element.
    args.insert(args.begin(), Program(program));
    // In the LORVANT_DRIVES entry the first "=" ends the variable's name, so the value itself is
    // "C=" and a host folder.
    return RunProgram(args, folder(),
                      {"PATH=/usr/bin:/bin", "HOME=" + (tmp_ / "home"), "TERM=xterm",
                       "LORVANT=" + (tmp_ / "nowhere"), "LORVANT_DRIVES=C=" + (tmp_ / "c")});
  }
  ScratchDir tmp_;
};

TEST_F(HostOptionsTest, HelpAndVersionComeFirstAndTouchNoFile) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string firstLine;
  };
  // The two literals join at compile time, so LORVANT_VERSION has to be a string literal.
  const std::string version = " (Lorvantool) " LORVANT_VERSION;
  // Several rows put an option that would be refused on its own, or other arguments, before --help
  // or --version: "--no-such-option --version" must print the version, not end in a usage error.
  const Case cases[] = {
      {"lorpurge", {"--help"}, "Usage: lorpurge [OPTION]... COMMAND"},
      {"lorpurge", {"--version"}, "lorpurge" + version},
      {"lorpurge", {"-n", "--help", "/TextDays:30"}, "Usage: lorpurge [OPTION]... COMMAND"},
      {"lorpurge", {"--no-such-option", "--version"}, "lorpurge" + version},
      {"lorpurge", {"/TextDays:30", "--help"}, "Usage: lorpurge [OPTION]... COMMAND"},
      {"lorzip", {"--help"}, "usage: lorzip [-ex] [-m] ARCHIVE FILE"},
      {"lorzip", {"--version"}, "lorzip" + version},
      {"lorzip", {"-m", "-zz", "--version", "A.ZIP", "FILE"}, "lorzip" + version},
      {"lorvant-setup", {"--help"}, "usage: lorvant-setup [--force] DIR BOARDDIR"},
      {"lorvant-setup", {"--version"}, "lorvant-setup" + version},
      {"lorvant-setup", {"--force", "lor", "C:\\PCB", "--version"}, "lorvant-setup" + version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args.front());
    const ProgramRun run = Run(c.program, c.args);
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.err);
    // Without a newline, find gives npos and substr takes the whole output, so empty output
    // compares as "" and fails here.
    EXPECT_EQ(c.firstLine, run.out.substr(0, run.out.find('\n')));
    // back() on an empty string is undefined, hence the '\0', which makes empty output fail the
    // comparison.
    EXPECT_EQ('\n', run.out.empty() ? '\0' : run.out.back());
    // Checked inside the loop because the cases share the folder: a file left behind is then
    // reported under the trace of the run that made it.
    EXPECT_TRUE(Contents(folder()).empty());
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "nowhere"));
  }
}

TEST_F(HostOptionsTest, VersionGivesTheCopyrightAndLicenceAsGnuToolsDo) {
  // The holder and year as LICENSE states them ("Copyright (c) YEAR HOLDER").
  const std::string licence = testing::ReadHostFile(LORVANT_SOURCE_DIR "/LICENSE");
  std::smatch copyright;
  ASSERT_TRUE(std::regex_search(licence, copyright, std::regex("\nCopyright \\(c\\) ([^\n]+)\n")));
  ASSERT_NE(std::string::npos, licence.find("MIT License"));
  for (const char* program : {"lorpurge", "lorzip", "lorvant-setup"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(std::string(program) + " (Lorvantool) " LORVANT_VERSION "\n" + "Copyright (C) " +
                  copyright[1].str() + "\n" +
                  "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
                  "This is free software: you are free to change and redistribute it.\n"
                  "There is NO WARRANTY, to the extent permitted by law.\n",
              Run(program, {"--version"}).out);
  }
}

TEST_F(HostOptionsTest, HelpIsPlainTextForAnEightyColumnTerminal) {
  for (const char* program : {"lorpurge", "lorvant-setup", "lorzip"}) {
    SCOPED_TRACE(program);
    const std::string out = Run(program, {"--help"}).out;
    std::size_t start = 0;
    while (start < out.size()) {
      const std::size_t end = out.find('\n', start);
      const std::string line = out.substr(start, end - start);
      // size() counts bytes, which equal columns only because the next check admits nothing but
      // printable ASCII. The longest line allowed is 79.
      EXPECT_LT(line.size(), 80u) << line;
      // Tabs, carriage returns, escape sequences and UTF-8 bytes all fall outside this range,
      // whether char is signed or not.
      for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
      start = end + 1;
    }
  }
}

TEST_F(HostOptionsTest, LorpurgeHelpNamesTheCommandsOptionsExitCodesAndEnvironment) {
  const std::string help = Run("lorpurge", {"--help"}).out;
  // The space after "LORVANT " keeps LORVANT_DRIVES from satisfying that entry.
  for (const char* word :
       {"/TextDays:DAYS", "/TextName:USER", "/TextFile:FILE", "/CallDays:NODE:DAYS",
        "/CallName:NODE:USER", "-n, --dry-run", "--list", "--keep-undatable", "--help", "--version",
        "LORVANT ", "LORVANT_DRIVES", "PATH", "TERM", "128+N"}) {
    EXPECT_NE(std::string::npos, help.find(word)) << word;
  }
  for (int code :
       {kExitNothingDone, kExitStillLocked, kExitUsage, kExitInstallation, kExitBoardFileMissing,
        kExitUndatableLine, kExitPurged, kExitLogNotReplaced, kExitNotArchived}) {
    // The code must open its own row: spaces, the number, two spaces, a lower-case letter. For
    // code 2, a row for 12 does not match, because the digit must follow the spaces directly.
    EXPECT_TRUE(std::regex_search(help, std::regex("\n +" + std::to_string(code) + "  [a-z]")))
        << "exit code " << code;
  }
}

// Options after the command are options; "--" ends them; an unknown --option is refused
// with exit 2 before any file is read or made.
TEST_F(HostOptionsTest, AnUnknownOptionAnywhereIsRefusedAndNothingIsMade) {
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"/TextDays:30", "--dry-rn"}, "lorpurge: unknown option --dry-rn (try lorpurge --help)\n"},
      {{"--frobnicate", "/TextDays:30"},
       "lorpurge: unknown option --frobnicate (try lorpurge --help)\n"},
      {{"/TextDays:30", "--wait"}, "lorpurge: --wait needs a value (try lorpurge --help)\n"},
      {{"--wait=x", "/TextDays:30"},
       "lorpurge: --wait takes a whole number of seconds from 0 to 86400, not \"x\" (try "
       "lorpurge --help)\n"},
  };
  for (const auto& [args, err] : refused) {
    SCOPED_TRACE(args.back());
    const ProgramRun run = Run("lorpurge", args);
    EXPECT_EQ(kExitUsage, run.exitCode);
    // The whole stream is compared, so one extra line of diagnostics fails the case.
    EXPECT_EQ(err, run.err);
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(Contents(folder()).empty());
  }
  // Where an installation exists, the refusal is its LORVANT.ERR entry too, as an unknown
  // command's is (before the node record: in the root of drive C:); a dry run writes none.
  testing::CopySampleInstall(tmp_ / "lor");
  std::filesystem::create_directories(tmp_ / "c");
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=dumb",
                                        "LORVANT=" + (tmp_ / "lor"),
                                        "LORVANT_DRIVES=C=" + (tmp_ / "c")};
  // The dry run goes first: after the logged run LORVANT.ERR exists, and its absence could no
  // longer be checked.
  const ProgramRun dry = RunProgram({Program("lorpurge"), "-n", "--frobnicate"}, folder(), env);
  EXPECT_EQ(kExitUsage, dry.exitCode);
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "c/LORVANT.ERR"));
  const ProgramRun logged =
      RunProgram({Program("lorpurge"), "/TextDays:30", "--frobnicate"}, folder(), env);
  EXPECT_EQ(kExitUsage, logged.exitCode);
  const std::string entry = testing::ReadHostFile(tmp_ / "c/LORVANT.ERR");
  EXPECT_NE(std::string::npos,
            entry.find("Option refused: unknown option --frobnicate\r\n  Error Code 0:8\r\n"
                       "  command line: /TextDays:30 --frobnicate\r\n"))
      << entry;
  EXPECT_TRUE(Contents(folder()).empty());
  // Lists the drive folder itself, so a second file or folder beside the log fails too.
  EXPECT_EQ((std::vector<std::string>{"LORVANT.ERR"}), [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp_ / "c")) {
      names.push_back(e.path().filename());
    }
    return names;
  }());
}

// A run without a terminal tells its failures on standard error too, as "lorpurge: ...",
// while the account stays on standard output.
TEST_F(HostOptionsTest, HeadlessFailuresAndRefusalsAlsoGoToStandardError) {
  // No installation: nothing is made, and standard error says where the run looked.
  const ProgramRun none = Run("lorpurge", {"/CallDays:2:60"});
  EXPECT_EQ(kExitInstallation, none.exitCode);
  // Position 0 means standard error must begin with this text, with the prefix on both lines. The
  // folder is shown with a closing slash although LORVANT was given without one.
  EXPECT_EQ(0u,
            none.err.find("lorpurge: Lorvantool Not Configured!\nlorpurge: No installation in " +
                          (tmp_ / "nowhere/\n")))
      << none.err;
  EXPECT_NE(std::string::npos, none.err.find("lorpurge: lorvant-setup DIR BOARDDIR writes"));
  EXPECT_NE(std::string::npos, none.out.find("\nNo installation in "));
  EXPECT_TRUE(Contents(folder()).empty());
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "nowhere"));

  // A rejected day count names the range, on both streams; each line once on each.
  testing::CopySampleInstall(tmp_ / "lor");
  std::filesystem::create_directories(tmp_ / "c");
  const ProgramRun days =
      RunProgram({Program("lorpurge"), "/TextDays:365", "-n"}, folder(),
                 {"PATH=/usr/bin:/bin", "TERM=dumb", "LORVANT=" + (tmp_ / "lor"),
                  "LORVANT_DRIVES=C=" + (tmp_ / "c")});
  EXPECT_EQ(kExitUsage, days.exitCode);
  // The argument is echoed in capitals and without its slash: /TextDays:365 becomes TEXTDAYS:365.
  const std::string rejected =
      "Argument rejected: TEXTDAYS:365 (the number of days to keep must be from 1 to 363, not "
      "\"365\")";
  EXPECT_NE(std::string::npos, days.err.find("lorpurge: " + rejected + "\n")) << days.err;
  EXPECT_NE(std::string::npos, days.out.find(rejected)) << days.out;
  for (const std::string* stream : {&days.out, &days.err}) {
    std::size_t start = 0;
    std::vector<std::string> lines;
    while (start < stream->size()) {
      const std::size_t end = stream->find('\n', start);
      lines.push_back(stream->substr(start, end - start));
      start = end + 1;
    }
    for (const std::string& line : lines) {
      // Blank lines and lines drawn only from "+", "-", "|" and spaces may repeat, so they are
      // left out of the count.
      if (line.empty() || line.find_first_not_of("+-| ") == std::string::npos) continue;
      EXPECT_EQ(1, std::count(lines.begin(), lines.end(), line)) << line;
    }
  }
}

}  // namespace
}  // namespace lorvant
