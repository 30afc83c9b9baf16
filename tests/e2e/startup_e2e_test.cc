// lorpurge without a command, run as the real program: once in a real terminal (tmux at
// 80 x 25) and once headless with its standard output in a pipe. libfaketime, preloaded into
// lorpurge alone, runs the wait for a key ten times faster. (The faketime wrapper is not used:
// it names a semaphore after its own process id, and under many parallel tests it can meet
// one a killed run left behind and refuse to start.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/purge_process.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"
#include "system/trim.h"

namespace lorvant {
namespace {

using testing::ReadHostFile;
using testing::ScratchDir;

const std::string kProgram = LORVANT_BINARY_DIR "/lorpurge";
const std::string kFakeTime = "@2026-12-21 10:00:00 x10";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs a shell command line of the test's own making; returns its exit status.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const char* name) {
  return Shell(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

// Waits (polling, at most about 30 s of real time) until the file exists and is not empty.
bool AwaitFile(const std::string& path) {
  for (int i = 0; i < 1500; ++i) {
    if (testing::HostFileExists(path) && !TrimBlanks(ReadHostFile(path)).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class StartupEndToEnd : public ::testing::Test {
 protected:
  StartupEndToEnd() { testing::CopySampleInstall(tmp_ / "lor"); }
  std::string Env() const { return "env LORVANT=" + Quoted(tmp_ / "lor") + " "; }
  ScratchDir tmp_;
};

TEST_F(StartupEndToEnd, NoCommandLeavesTheHelpPanelInTheTerminal) {
  if (!HaveTool("tmux") || testing::FakeTimeLibrary().empty()) {
    GTEST_SKIP() << "tmux or libfaketime missing";
  }
  // The server's socket in the test's own folder, which goes with it.
  const std::string socket = tmp_ / "tmux.sock";
  const std::string conf = tmp_ / "tmux.conf";
  testing::WriteHostFile(conf, "set -g remain-on-exit on\nset -g remain-on-exit-format \"\"\n");
  const std::string rc = tmp_ / "rc";
  // The command line goes into a script, so that its own quotes need no second quoting.
  const std::string script = tmp_ / "run.sh";
  testing::WriteHostFile(script, Env() + "LD_PRELOAD=" + Quoted(testing::FakeTimeLibrary()) +
                                     " FAKETIME=" + Quoted(kFakeTime) + " " + Quoted(kProgram) +
                                     " 2>" + Quoted(tmp_ / "err") + "; echo $? >" + Quoted(rc) +
                                     "\n");
  const std::string tmux = "tmux -S " + Quoted(socket) + " -f " + Quoted(conf);
  ASSERT_EQ(0, Shell(tmux + " new-session -d -s help -x 80 -y 25 " + Quoted("sh " + script)));
  const bool ended = AwaitFile(rc);
  const std::string screen = tmp_ / "screen";
  Shell(tmux + " capture-pane -p -t help >" + Quoted(screen));
  Shell(tmux + " kill-server");
  ASSERT_TRUE(ended) << "lorpurge did not end";
  EXPECT_EQ("0", TrimBlanks(ReadHostFile(rc)).substr(0, 1));
  const std::vector<std::string> rows = [&] {
    std::vector<std::string> lines;
    std::string text = ReadHostFile(screen), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }();
  ASSERT_GE(rows.size(), 24u) << ReadHostFile(screen);
  EXPECT_EQ("Initalizing...", TrimBlanks(rows[0]));
  if (rows.size() >= 25) {
    EXPECT_EQ("", TrimBlanks(rows[24]));  // the status row, blanked
  }
  EXPECT_NE(std::string::npos, rows[4].find(" Lorvantool v1.0  Purge Utility ")) << rows[4];
  EXPECT_NE(std::string::npos, rows[17].find(" LorPurge /TextDays:NumberOfDaysToKeep")) << rows[17];
  EXPECT_EQ("", ReadHostFile(tmp_ / "err"));
}

// Runs lorpurge, libfaketime preloaded, with standard input from /dev/null and standard
// output and error into a pipe; returns the exit status and what it printed.
int RunHeadless(const std::vector<std::string>& environment, std::string& output) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    freopen("/dev/null", "r", stdin);
    std::vector<std::string> args = {kProgram};
    std::vector<char*> argv, envp;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    env.push_back("LD_PRELOAD=" + testing::FakeTimeLibrary());
    env.push_back("FAKETIME=" + kFakeTime);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(kProgram.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(StartupEndToEnd, HeadlessAccountNamesTheHelpLines) {
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime missing";
  std::string account;
  const int code =
      RunHeadless({"LORVANT=" + tmp_ / "lor", "TERM=xterm", "PATH=/usr/bin:/bin"}, account);
  EXPECT_EQ(0, code) << account;
  for (const char* line :
       {"Lorvantool v1.0  Purge Utility", "LorPurge /CallName:NodeNumber:UserNameToPurge",
        "LorPurge /TextDays:NumberOfDaysToKeep"}) {
    EXPECT_NE(std::string::npos, account.find(line)) << line << " in\n" << account;
  }
}

}  // namespace
}  // namespace lorvant
