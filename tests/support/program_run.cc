/*
 * Runs a program in a forked child and returns its exit code and output. All strings and pointer
 * arrays are built before the fork, so the child has only system calls left to make. Output goes
 * to files that are read after the child has ended, so a program that prints a lot cannot block on
 * a full pipe.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch_dir.h"

namespace lorvant::testing {
namespace {

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void StartInChild(char* const argv[], char* const envp[], const char* folder,
                               const char* outPath, const char* errPath) {
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The capture files are opened before the change of folder, but a relative argv[0] is looked up
  // after it, from the new folder.
  if (in < 0 || out < 0 || err < 0 || ::chdir(folder) != 0) _exit(126);
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  ::execve(argv[0], argv, envp);
  // execve returns only on failure, so a program that cannot be started gives 127, and a failed
  // setup 126.
  _exit(127);
}

// The pointers lead into texts, which must outlive them and not change meanwhile; execve finds the
// end of the list by the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                      const std::vector<std::string>& environment) {
  ScratchDir capture;
  const std::string outPath = capture / "out";
  const std::string errPath = capture / "err";
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environment;
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  const pid_t pid = ::fork();
  if (pid == 0)
    StartInChild(argp.data(), envp.data(), folder.c_str(), outPath.c_str(), errPath.c_str());
  ProgramRun run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
  }
  run.out = capture.Read("out");
  run.err = capture.Read("err");
  return run;
}

}  // namespace lorvant::testing
