// Board nodes as forked child processes that write the log while a purge or a restore runs:
// one that serves the test's requests over a pipe (write these bytes, these lines) and one
// that appends lines at a busy board's pace until it is stopped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace lorvant::testing {

// A child that runs serve(command, done): it reads the test's requests from command, answers
// on done, and ends with _exit (0 when all went well) once command is closed.
class ServingChild {
 public:
  using Serve = std::function<void(int command, int done)>;
  explicit ServingChild(const Serve& serve);
  ~ServingChild() { Close(); }
  ServingChild(const ServingChild&) = delete;
  ServingChild& operator=(const ServingChild&) = delete;

  bool running() const { return pid_ > 0; }
  int command() const { return command_; }
  int done() const { return done_; }
  // Closes the pipes and waits for the child, which must have ended with 0.
  void Close();

 private:
  pid_t pid_ = -1;
  int command_ = -1, done_ = -1;
};

// A child that writes line(0), line(1), ... to path, one open-write-close a line, a line every
// pace, until Stop().
class AppendingNode {
 public:
  enum class WriteMode {
    kAppend,     // O_APPEND
    kSeekToEnd,  // at the size seen when the file was opened, as DOSBox writes
  };
  AppendingNode(const std::string& path, std::function<std::string(int)> line, WriteMode mode,
                std::chrono::microseconds pace);
  ~AppendingNode() { Stop(); }
  AppendingNode(const AppendingNode&) = delete;
  AppendingNode& operator=(const AppendingNode&) = delete;

  // Lets the node finish its line and end; how many lines it wrote (-1 when it failed).
  int Stop();

 private:
  pid_t pid_ = -1;
  int stop_ = -1, count_ = -1, written_ = 0;
};

}  // namespace lorvant::testing
