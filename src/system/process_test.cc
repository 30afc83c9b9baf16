#include "system/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/posix_files.h"
#include "system/instance_lock.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/lorvant-process-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream is closed at the end of its statement, so the text is on file and no
  // writer is left open when the script is run. The chmod sets the exact mode, whatever the umask
  // took away at creation.
  std::string Write(const std::string& name, const std::string& text, mode_t mode) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    return path;
  }
  // A file that is missing reads as "", so a probe that never wrote shows up as a failed
  // comparison.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) { return fs::exists(dir_ + "/" + name); }

  std::string dir_;
};

TEST_F(ProcessTest, ExitStatusAndSignalAreToldApart) {
  ChildResult ok = RunChild({"/bin/sh", "-c", "exit 0"});
  EXPECT_TRUE(ok.Succeeded());
  EXPECT_EQ("exit status 0", ok.Describe());

  ChildResult three = RunChild({"/bin/sh", "-c", "exit 3"});
  EXPECT_EQ(ChildResult::Kind::kExited, three.kind);
  EXPECT_EQ(3, three.status);
  EXPECT_FALSE(three.Succeeded());
  EXPECT_EQ("exit status 3", three.Describe());

  // $$ is the shell's own process id: the direct child dies by the signal, and no shell is left to
  // turn that into an exit status.
  ChildResult killed = RunChild({"/bin/sh", "-c", "kill -9 $$"});
  EXPECT_EQ(ChildResult::Kind::kSignalled, killed.kind);
  EXPECT_EQ(SIGKILL, killed.status);
  EXPECT_FALSE(killed.Succeeded());
  EXPECT_EQ("killed by signal 9", killed.Describe());
}

TEST_F(ProcessTest, ProgramsThatCannotStartAreSpawnFailures) {
  Write("plain", "#!/bin/sh\nexit 0\n", 0644);
  // No "#!" line: a shell would run it; the kernel refuses it, and so do we.
  Write("script", "touch " + dir_ + "/ran-by-a-shell\n", 0755);
  struct Case {
    std::string program;
    int err;
  } cases[] = {
      {dir_ + "/missing", ENOENT},
      {dir_ + "/plain", EACCES},
      {dir_ + "/script", ENOEXEC},
      {dir_, EACCES},
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    ChildResult result = RunChild({c.program, "arg"});
    EXPECT_EQ(ChildResult::Kind::kSpawnFailed, result.kind) << c.program;
    EXPECT_EQ(c.err, result.status) << c.program;
    EXPECT_FALSE(result.Succeeded());
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(0u, result.Describe().rfind("could not start: ", 0)) << result.Describe();
  }
  EXPECT_FALSE(Exists("ran-by-a-shell"));
  EXPECT_EQ(ChildResult::Kind::kSpawnFailed, RunChild({}).kind);
}

TEST_F(ProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
  std::string out = dir_ + "/argv.txt";
  std::string probe =
      Write("probe",
            "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$OUT_FILE\"\n", 0755);
  // The probe is started through its "#!" line by the kernel; our arguments reach it as they
  // are: a shell in between would split, unquote, expand and run them.
  std::vector<std::string> args = {"a b",  "'single'", "\"double\"", "$(touch " + dir_ + "/pwned)",
                                   "`id`", "*",        "",           "x;y|z&"};
  // env puts OUT_FILE into the environment and then executes the probe by its full path, so the
  // output file's name never mixes with the arguments under test.
  std::vector<std::string> argv = {"/usr/bin/env", "OUT_FILE=" + out, probe};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_TRUE(RunChild(argv).Succeeded());
  std::string expected;
  for (const std::string& arg : args) expected += "[" + arg + "]\n";
  EXPECT_EQ(expected, Read("argv.txt"));
  EXPECT_FALSE(Exists("pwned"));
}

TEST_F(ProcessTest, AChildRunAsAnotherUserIsThatUserInItsFolderWithoutOurLoaderVariables) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kNobody = 65534;
  fs::create_directory(dir_ + "/theirs");
  ASSERT_EQ(0, ::chown((dir_ + "/theirs").c_str(), kNobody, kNobody));
  // mkdtemp makes the directory 0700; without this the other user could not pass through it to
  // reach the probe.
  ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
  // "made" is a relative name, so finding it in theirs/ proves the working folder as well as the
  // user.
  std::string probe =
      Write("probe", "#!/bin/sh\nid -u > made; echo \"[$LD_LIBRARY_PATH]\" >> made\n", 0755);
  Folder theirs = Folder::Open(testing::PosixFiles(), dir_ + "/theirs");
  ChildSetup setup;
  setup.workingFolderFd = theirs.fd();
  setup.rights = &theirs.rights();
  setup.umask = 077;
  const char* before = ::getenv("LD_LIBRARY_PATH");
  // Copied, because the setenv below may invalidate the pointer getenv returned.
  const std::string saved = before != nullptr ? before : "";
  ::setenv("LD_LIBRARY_PATH", "/nonexistent-lorvant-libs", 1);  // a search path only
  ChildResult result = RunChild({probe}, setup);
  // Restored before the first ASSERT, which would leave the test at once and pass the changed
  // variable on to later tests.
  if (before != nullptr) {
    ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  } else {
    ::unsetenv("LD_LIBRARY_PATH");
  }

  ASSERT_TRUE(result.Succeeded()) << result.Describe();
  EXPECT_EQ("65534\n[]\n", Read("theirs/made"));
  EXPECT_EQ(kNobody, theirs.Stat("made").st_uid);
  // The shell creates files with 0666; umask 077 leaves 0600.
  EXPECT_EQ(0600u, theirs.Stat("made").st_mode & 0777);
}

// A program (a forked process) holding a lock runs a child tied to it, and is killed while
// the child runs. The child inherits the write end of a pipe as well, so that the test sees
// it gone when that pipe reads its end.
TEST_F(ProcessTest, AChildKeepsTheProgramsLockAndDiesWithItWhenAskedTo) {
  const std::string lock = dir_ + "/LORVANT.LCK", fifo = dir_ + "/hold";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  auto lockIsFree = [&] {
    try {
      InstanceLock taken(testing::PosixFiles(), lock);
      return true;
    } catch (const ProgramError& error) {
      EXPECT_EQ(70, error.code());
      return false;
    }
  };
  for (bool dieWithProgram : {false, true}) {
    SCOPED_TRACE(dieWithProgram ? "dies with the program" : "works on alone");
    int gone[2];
    ASSERT_EQ(0, pipe2(gone, O_CLOEXEC));
    const pid_t program = fork();
    if (program == 0) {
      InstanceLock held(testing::PosixFiles(), lock);
      ChildSetup setup;
      setup.keptFds = {held.fd(), gone[1]};
      setup.dieWithProgram = dieWithProgram;
      RunChild({"/bin/sh", "-c", "read x < '" + fifo + "'"}, setup);
      _exit(0);
    }
    // A pipe reads its end only when every write end is closed, the test's own copy included.
    close(gone[1]);
    // Opening the FIFO returns once the child has it open for reading: it runs.
    const int hold = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(hold, 0);
    // SIGKILL lets the program run no handler or destructor, so whatever happens to the child now
    // is not the program's own cleanup.
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    char c;
    if (!dieWithProgram) {
      EXPECT_FALSE(lockIsFree()) << "the child holds the lock after the program died";
      EXPECT_EQ(2, write(hold, "x\n", 2));
    }
    // Nothing is ever written to this pipe, so read blocks until the last holder is gone and then
    // returns 0. The FIFO is still open here: closing it earlier would end the child's own read,
    // and a child that was never killed would pass too.
    EXPECT_EQ(0, read(gone[0], &c, 1)) << "the child is gone";
    EXPECT_TRUE(lockIsFree());
    close(hold);
    close(gone[0]);
  }
}

// A child in a group of its own that starts a child of its own in a new session (setsid), out
// of its process group: that grandchild is gone too once the child has ended, once the
// program asked for a stop, and once the program was killed. The grandchild holds the write
// end of a pipe, which reads its end only when every holder is gone.
TEST_F(ProcessTest, TheChildsWholeTreeEndsWithItSetsidChildrenToo) {
  const std::string fifo = dir_ + "/hold", ready = dir_ + "/ready";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  enum class End { kChildExits, kStopAsked, kProgramKilled };
  for (End end : {End::kChildExits, End::kStopAsked, End::kProgramKilled}) {
    SCOPED_TRACE(static_cast<int>(end));
    fs::remove(ready);
    int gone[2];
    ASSERT_EQ(0, pipe2(gone, O_CLOEXEC));
    // The marker is made inside the new session, and the child spins until it exists, so no ending
    // can come before the grandchild has left the group. The grandchild then blocks on the FIFO,
    // which nobody writes to, and would stay for good unless killed.
    const std::string script = "setsid sh -c \": > '" + ready + "'; read x < '" + fifo +
                               "'\" &\nwhile [ ! -e '" + ready + "' ]; do :; done\n" +
                               (end == End::kChildExits ? "exit 1\n" : "wait\n");
    const pid_t program = fork();
    if (program == 0) {
      // Static, so that the captureless handler can reach it. Each round forks anew from a test
      // process that never sets it, so it starts at 0 every time.
      static volatile sig_atomic_t stop = 0;
      signal(SIGTERM, [](int) { stop = 1; });
      ChildSetup setup;
      setup.keptFds = {gone[1]};
      setup.ownProcessGroup = true;
      setup.stopWanted = [] { return stop != 0; };
      const ChildResult result = RunChild({"/bin/sh", "-c", script}, setup);
      // 3 stands for a stop, distinct from the script's own exit status 1.
      _exit(result.kind == ChildResult::Kind::kStopped ? 3 : result.status);
    }
    close(gone[1]);
    // At least 10 seconds in all: 100000 waits of 100 microseconds.
    for (int i = 0; i < 100000 && !fs::exists(ready); ++i) usleep(100);
    ASSERT_TRUE(fs::exists(ready)) << "the grandchild never started";
    if (end == End::kStopAsked) kill(program, SIGTERM);
    if (end == End::kProgramKilled) kill(program, SIGKILL);
    int status = 0;
    waitpid(program, &status, 0);
    if (end == End::kChildExits) {
      EXPECT_EQ(1, WEXITSTATUS(status));
    }
    if (end == End::kStopAsked) {
      EXPECT_EQ(3, WEXITSTATUS(status));
    }
    pollfd done{gone[0], POLLIN, 0};
    char c;
    // The end of the pipe counts as an event for poll, and read then gives 0. After a timeout the
    // read is skipped, as it would block. The 20 seconds matter most when the program was killed:
    // waitpid then returns without waiting for the tree to be cleared.
    const bool ended = poll(&done, 1, 20000) == 1 && read(gone[0], &c, 1) == 0;
    EXPECT_TRUE(ended) << "the setsid grandchild outlived the run";
    if (!ended) {
      // Frees a surviving grandchild with the line it waits for. O_NONBLOCK makes the open fail
      // when nobody reads the FIFO, where it would otherwise hang.
      const int hold = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (hold >= 0) (void)!write(hold, "x\n", 2), close(hold);
    }
    close(gone[0]);
  }
}

TEST_F(ProcessTest, FindOnPathTakesTheFirstDirectoryWithAnExecutableFile) {
  for (const char* sub : {"a", "b", "c", "d", "e"}) fs::create_directory(dir_ + "/" + sub);
  Write("b/PKZIP", "#!/bin/sh\n", 0644);    // not executable
  fs::create_directory(dir_ + "/c/PKZIP");  // a directory
  Write("d/PKZIP", "#!/bin/sh\n", 0755);
  Write("e/PKZIP", "#!/bin/sh\n", 0755);
  // In order: a has no such file, b's is not executable, the empty entry is skipped, c's is a
  // directory, and d wins before e is reached.
  std::string path = dir_ + "/a:" + dir_ + "/b::" + dir_ + "/c/:" + dir_ + "/d:" + dir_ + "/e";
  EXPECT_EQ(dir_ + "/d/PKZIP", FindOnPath(path, "PKZIP"));
  EXPECT_EQ("", FindOnPath(path, "pkzip"));  // names are compared exactly
  EXPECT_EQ("", FindOnPath("", "PKZIP"));
  EXPECT_EQ("", FindOnPath(":::", "PKZIP"));
}

TEST_F(ProcessTest, FindFirstOnPathLetsTheEarlierDirectoryWin) {
  fs::create_directory(dir_ + "/a");
  fs::create_directory(dir_ + "/b");
  Write("a/pkzip", "#!/bin/sh\n", 0755);
  Write("b/PKZIP", "#!/bin/sh\n", 0755);
  std::string path = dir_ + "/a:" + dir_ + "/b";
  // PKZIP comes first in the list but lies only in b, so the directory's order outweighs the
  // name's. Once a holds both, the list's order decides.
  EXPECT_EQ(dir_ + "/a/pkzip", FindFirstOnPath(path, {"PKZIP", "pkzip"}));
  Write("a/PKZIP", "#!/bin/sh\n", 0755);
  EXPECT_EQ(dir_ + "/a/PKZIP", FindFirstOnPath(path, {"PKZIP", "pkzip"}));
}

}  // namespace
}  // namespace lorvant

namespace lorvant {
namespace {

// A single quote can't stand inside single quotes, so it's becomes 'it'\''s': close, an escaped
// quote, reopen. An empty argument needs '' or it would vanish from the line.
TEST(ShownCommandLineTest, QuotesOnlyWhatAShellWouldRead) {
  EXPECT_EQ(ShownCommandLine({"/usr/bin/lorzip", "-ex", "-m", "1221TXT.001",
                              "PENDING/00000001.TXT/ZIP/DOWNLOAD.OLD"}),
            "/usr/bin/lorzip -ex -m 1221TXT.001 PENDING/00000001.TXT/ZIP/DOWNLOAD.OLD");
  EXPECT_EQ(ShownCommandLine({"/opt/my zip/PKZIP", "it's", "$HOME", ""}),
            "'/opt/my zip/PKZIP' 'it'\\''s' '$HOME' ''");
}

}  // namespace
}  // namespace lorvant
