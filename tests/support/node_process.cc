/*
 * Forks children that act as board nodes, each steered by pipes whose closing tells the child to
 * finish. ServingChild leaves the exchange to the function it is given and checks the exit status;
 * AppendingNode writes lines on its own and sends back a count at the end. Close and Stop both
 * reap the child and reset pid_, so the destructor's call after an explicit one does nothing.
 */
#include "support/node_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace lorvant::testing {
namespace {

// Writes line(i) for i = 0, 1, ... until the stop pipe is closed; how many it wrote.
int WriteUntilStopped(const std::string& path, const std::function<std::string(int)>& line,
                      AppendingNode::WriteMode mode, std::chrono::microseconds pace, int stop) {
  const bool append = mode == AppendingNode::WriteMode::kAppend;
  ::fcntl(stop, F_SETFL, O_NONBLOCK);
  int i = 0;
  // No data comes through the stop pipe: the non-blocking read returns -1 while it is open and 0
  // once it is closed. The check falls between lines, so a line once begun is finished and
  // counted.
  for (char c; ::read(stop, &c, 1) != 0; ++i) {
    const std::string text = line(i);
    const int fd = ::open(path.c_str(), O_WRONLY | (append ? O_APPEND : 0));
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) _exit(1);
    // With O_APPEND the kernel finds the end at the moment of writing. The other mode uses the
    // size fstat saw: at size 100 the line goes to offset 100, even if another writer has extended
    // the file since.
    const ssize_t n = append ? ::write(fd, text.data(), text.size())
                             : ::pwrite(fd, text.data(), text.size(), st.st_size);
    if (n != static_cast<ssize_t>(text.size()) || ::close(fd) != 0) _exit(1);
    // The pace of a busy board, not a wait for anything.
    std::this_thread::sleep_for(pace);
  }
  return i;
}

}  // namespace

ServingChild::ServingChild(const Serve& serve) {
  int command[2], done[2];
  if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(command[1]);
    ::close(done[0]);
    serve(command[0], done[1]);
    _exit(1);  // serve ends the child itself
  }
  ::close(command[0]);
  ::close(done[1]);
  command_ = command[1];
  done_ = done[0];
}

void ServingChild::Close() {
  if (pid_ <= 0) return;
  ::close(command_);
  ::close(done_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the node failed";
  pid_ = -1;
}

AppendingNode::AppendingNode(const std::string& path, std::function<std::string(int)> line,
                             WriteMode mode, std::chrono::microseconds pace) {
  int stop[2], count[2];
  if (::pipe(stop) != 0 || ::pipe(count) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(stop[1]);
    ::close(count[0]);
    const int written = WriteUntilStopped(path, line, mode, pace, stop[0]);
    (void)!::write(count[1], &written, sizeof written);
    _exit(0);
  }
  ::close(stop[0]);
  ::close(count[1]);
  stop_ = stop[1];
  count_ = count[0];
}

int AppendingNode::Stop() {
  if (pid_ <= 0) return written_;
  ::close(stop_);
  // The count comes only after the child's loop has ended; a child that failed exits without
  // sending one, and the short read becomes -1.
  if (::read(count_, &written_, sizeof written_) != sizeof written_) written_ = -1;
  ::close(count_);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return written_;
}

}  // namespace lorvant::testing
