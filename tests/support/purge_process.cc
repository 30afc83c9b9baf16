/*
 * Starts lorpurge in a process group of its own under a faked clock, and lets a test watch,
 * signal, kill or await it. The methods work through pid_, which stays positive until Reap has
 * collected the program and then becomes -1, so that later kills and signals do nothing.
 * AwaitWhileRunning and Wait poll through Reap instead of blocking, which bounds the wait for a
 * program that hangs. The group's id is the program's pid, so Kill also reaches the processes it
 * started that stayed in the group.
 */
#include "support/purge_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

namespace lorvant::testing {
namespace {

constexpr auto kPollStep = std::chrono::milliseconds(1);
constexpr int kPollLimit = 60000;  // steps: about a minute

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void StartInChild(const char* program, char* const argv[], char* const envp[],
                               const char* outputPath) {
  ::setpgid(0, 0);
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) _exit(127);
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(out, STDERR_FILENO);
  ::execve(program, argv, envp);
  _exit(127);
}

// True when a user who is neither the owner nor in the group may pass through every folder
// from the root down to dir.
bool OthersMayEnter(const std::filesystem::path& dir) {
  std::filesystem::path walked;
  // For /a/b this checks /, /a and /a/b in turn, since one folder without the search bit for
  // others closes everything below it.
  for (const auto& part : std::filesystem::absolute(dir)) {
    walked /= part;
    struct stat st {};
    if (::stat(walked.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

}  // namespace

std::string ProgramsOthersCanRun(std::string* why) {
  // The copy goes when the test process ends.
  struct Found : std::pair<std::string, std::string> {
    using pair::pair;
    ~Found() {
      // The build folder itself can be the result and must not be deleted; only a copy is removed.
      if (!first.empty() && first != LORVANT_BINARY_DIR) {
        std::error_code ec;
        std::filesystem::remove_all(first, ec);
      }
    }
  };
  // Each return builds the Found in place. A temporary would delete the new copy when its
  // destructor ran.
  static const Found kFound = []() -> Found {
    namespace fs = std::filesystem;
    if (OthersMayEnter(LORVANT_BINARY_DIR)) return {LORVANT_BINARY_DIR, ""};
    std::string dir = (fs::temp_directory_path() / "lorvant-programs-XXXXXX").string();
    std::error_code ec;
    // mkdtemp creates the folder for its owner alone, so it is opened up with chmod; the whole
    // path is then checked, because a folder above it may be closed to others.
    if (::mkdtemp(dir.data()) == nullptr || ::chmod(dir.c_str(), 0755) != 0 ||
        !OthersMayEnter(dir)) {
      return {"", "other users can enter neither the build folder " LORVANT_BINARY_DIR
                  " nor a new folder in " +
                      fs::temp_directory_path().string()};
    }
    for (const char* name : {"lorpurge", "lorzip"}) {
      fs::copy_file(fs::path(LORVANT_BINARY_DIR) / name, fs::path(dir) / name, ec);
      if (ec || ::chmod((fs::path(dir) / name).c_str(), 0755) != 0) {
        fs::remove_all(dir, ec);
        return {"", "cannot copy " + std::string(name) + " into " + dir + ": " + ec.message()};
      }
    }
    return {dir, ""};
  }();
  if (why != nullptr) *why = kFound.second;
  return kFound.first;
}

std::string FakeTimeLibrary() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64",
                          "/usr/lib", "/usr/local/lib"}) {
    const std::string path = std::string(dir) + "/faketime/libfaketime.so.1";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
  }
  return "";
}

PurgeProcess::PurgeProcess(const std::vector<std::string>& environment, const std::string& argument,
                           const std::string& outputPath)
    : PurgeProcess(environment, std::vector<std::string>{argument}, outputPath) {}

PurgeProcess::PurgeProcess(const std::vector<std::string>& environment,
                           const std::vector<std::string>& arguments, const std::string& outputPath,
                           const PurgeProcessOptions& options) {
  std::string program =
      (options.programDir.empty() ? std::string(LORVANT_BINARY_DIR) : options.programDir) +
      "/lorpurge";
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = environment;
  env.push_back("TERM=dumb");
  const std::string preload = options.preload.empty() ? "" : options.preload + ":";
  // The entries are separated by colons and keep their order: a preload of /x.so gives "/x.so:"
  // followed by the path of libfaketime.
  env.push_back("LD_PRELOAD=" + preload + FakeTimeLibrary());
  // The @ makes the clock start at this moment and run on from there. At the default speed of 20 a
  // wait of 10 seconds takes half a second.
  env.push_back("FAKETIME=@2026-12-21 10:00:00 x" + std::to_string(options.speed));
  std::vector<char*> argv, envp;
  // Pointers are taken only when both lists are complete, since a further push_back could move the
  // strings they lead to.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) StartInChild(program.c_str(), argv.data(), envp.data(), outputPath.c_str());
  // Set here as well, so that the group exists before the first kill, however soon.
  if (pid_ > 0) ::setpgid(pid_, pid_);
}

PurgeProcess::~PurgeProcess() {
  Kill();
  // After KillAlone pid_ is -1 and Kill does nothing, so the remembered group is killed here.
  if (group_ > 0) ::kill(-group_, SIGKILL);
}

bool PurgeProcess::Reap(bool block) {
  if (pid_ <= 0) return true;
  int status = 0;
  // With WNOHANG waitpid returns 0 while the program runs, which leaves pid_ and status_
  // untouched.
  if (::waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return true;
}

bool PurgeProcess::AwaitWhileRunning(const std::function<bool()>& condition) {
  for (int step = 0; step < kPollLimit; ++step) {
    // The program may have ended while the condition was being checked, so it is polled once more
    // before the answer is true.
    if (condition()) return !Reap(false);
    if (Reap(false)) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

void PurgeProcess::Kill() {
  if (pid_ <= 0) return;
  // The program is not reaped yet, so the group id is still ours.
  ::kill(-pid_, SIGKILL);
  Reap(true);
  // Reap may have stored the exit status of a program that ended just before the signal; a killed
  // run reports -1 either way.
  status_ = -1;
}

void PurgeProcess::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

void PurgeProcess::KillAlone() {
  if (pid_ <= 0) return;
  // Saved first, because Reap sets pid_ to -1 and the destructor still needs the group.
  const pid_t group = pid_;
  ::kill(pid_, SIGKILL);
  Reap(true);
  status_ = -1;
  group_ = group;
}

int PurgeProcess::Wait() {
  for (int step = 0; step < kPollLimit && pid_ > 0; ++step) {
    if (!Reap(false)) std::this_thread::sleep_for(kPollStep);
  }
  Kill();  // no-op when it ended
  return status_;
}

}  // namespace lorvant::testing
