// --help and --version of the three programs, run as the real programs: taken before
// anything else on the command line, printed on standard output with exit code 0, in an
// empty folder that stays empty, with no installation anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::ScratchDir;

std::string Program(const std::string& name) { return LORVANT_BINARY_DIR "/" + name; }

// The names in a folder, with everything below them.
std::vector<std::string> Contents(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().string());
  }
  return names;
}

class HostOptionsTest : public ::testing::Test {
 protected:
  HostOptionsTest() { std::filesystem::create_directories(folder()); }
  std::string folder() const { return tmp_ / "empty"; }
  // No installation: LORVANT names a folder that does not exist, PATH holds none.
  ProgramRun Run(const std::string& program, std::vector<std::string> args) const {
    args.insert(args.begin(), Program(program));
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
  const std::string version = " (Lorvantool) " LORVANT_VERSION;
  const Case cases[] = {
      {"lorpurge", {"--help"}, "Usage: lorpurge [OPTION]... COMMAND"},
      {"lorpurge", {"--version"}, "lorpurge" + version},
      {"lorpurge", {"-n", "--help", "/TextDays:30"}, "Usage: lorpurge [OPTION]... COMMAND"},
      {"lorpurge", {"--no-such-option", "--version"}, "lorpurge" + version},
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
    EXPECT_EQ(c.firstLine, run.out.substr(0, run.out.find('\n')));
    EXPECT_EQ('\n', run.out.empty() ? '\0' : run.out.back());
    EXPECT_TRUE(Contents(folder()).empty());
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "nowhere"));
  }
}

TEST_F(HostOptionsTest, HelpIsPlainTextForAnEightyColumnTerminal) {
  for (const char* program : {"lorpurge", "lorvant-setup"}) {
    SCOPED_TRACE(program);
    const std::string out = Run(program, {"--help"}).out;
    std::size_t start = 0;
    while (start < out.size()) {
      const std::size_t end = out.find('\n', start);
      const std::string line = out.substr(start, end - start);
      EXPECT_LT(line.size(), 80u) << line;
      for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
      start = end + 1;
    }
  }
}

TEST_F(HostOptionsTest, LorpurgeHelpNamesTheCommandsOptionsExitCodesAndEnvironment) {
  const std::string help = Run("lorpurge", {"--help"}).out;
  for (const char* word :
       {"/TextDays:DAYS", "/TextName:USER", "/TextFile:FILE", "/CallDays:NODE:DAYS",
        "/CallName:NODE:USER", "-n, --dry-run", "--list", "--keep-undatable", "--help", "--version", "LORVANT ",
        "LORVANT_DRIVES", "PATH", "TERM", "128+N"}) {
    EXPECT_NE(std::string::npos, help.find(word)) << word;
  }
  for (int code : {kExitNothingDone, kExitStillLocked, kExitUsage, kExitInstallation,
                   kExitBoardFileMissing, kExitUndatableLine, kExitPurged, kExitLogNotReplaced,
                   kExitNotArchived}) {
    EXPECT_TRUE(std::regex_search(help, std::regex("\n +" + std::to_string(code) + "  [a-z]")))
        << "exit code " << code;
  }
}

}  // namespace
}  // namespace lorvant
