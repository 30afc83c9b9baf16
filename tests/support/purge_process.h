// The built lorpurge run as the real program in a process group of its own, for tests that
// kill it at a chosen moment or let an outside writer race it: headless (standard input from
// /dev/null, standard output and error into a file), its waits run twenty times faster under
// libfaketime from 2026-12-21 10:00 on, so that no test waits for them in real time.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace lorvant::testing {

// The date the program sees under FakeTimeEntries(), as the logs write it.
inline constexpr const char* kFakeToday = "12-21-2026";

// The host's libfaketime, "" when it is not installed (the tests then skip).
std::string FakeTimeLibrary();

// How a run is started beyond its environment and arguments.
struct PurgeProcessOptions {
  unsigned speed = 20;     // how many times faster libfaketime runs the clock
  std::string preload;     // a library preloaded in front of libfaketime ("" for none)
  std::string programDir;  // the folder of the lorpurge (and lorzip) run; "" for the build's
};

// A folder from which another user can run lorpurge and lorzip: the build folder when every
// folder above it lets others in, else a copy of both programs in a new folder of mode 0755
// under the system's temporary folder (made once per test process). "" when no such copy can
// be made; why says so then.
std::string ProgramsOthersCanRun(std::string* why = nullptr);

class PurgeProcess {
 public:
  // Starts lorpurge with the one command-line argument and exactly the environment given,
  // plus TERM=dumb and the libfaketime entries.
  PurgeProcess(const std::vector<std::string>& environment, const std::string& argument,
               const std::string& outputPath);
  // The same with any arguments (host options in front of the command, for example).
  PurgeProcess(const std::vector<std::string>& environment,
               const std::vector<std::string>& arguments, const std::string& outputPath,
               const PurgeProcessOptions& options = {});
  // Kills whatever of the group still runs.
  ~PurgeProcess();
  PurgeProcess(const PurgeProcess&) = delete;
  PurgeProcess& operator=(const PurgeProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // Polls every millisecond, for at most about 60 s, until condition holds while the program
  // still runs; false when it ended first or the time ran out.
  bool AwaitWhileRunning(const std::function<bool()>& condition);

  // SIGKILL to the whole group (the program and the archiver it runs); reaps the program.
  void Kill();
  // SIGKILL to the program alone, as a kill of its process id does; reaps it. Whatever else
  // of the group still runs is killed by the destructor.
  void KillAlone();
  // Sends signal to the program alone, as kill(1) or systemd would; does not reap it.
  void Signal(int signal);

  // Waits, for at most about 60 s, for the program to end; its exit status, or -1 when it
  // was killed, ended by a signal or did not end in time (it is then killed).
  int Wait();

 private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  pid_t group_ = -1;  // the group of a program killed alone
  int status_ = -1;
};

}  // namespace lorvant::testing
