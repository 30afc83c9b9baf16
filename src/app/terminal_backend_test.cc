// The terminal backend on a real pseudo-terminal: the test holds the master side, reads
// what ncurses sends and types what a user would.
#include "app/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "gtest/gtest.h"

namespace lorvant {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal whose output a thread collects.
class Pty {
 public:
  Pty(int cols, int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    int slave = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return;
    out_ = fdopen(slave, "w");
    in_ = fdopen(dup(slave), "r");
    reader_ = std::thread([this] { Collect(); });
  }
  ~Pty() {
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    if (reader_.joinable()) reader_.join();  // the read ends once the slave is closed
    if (master_ >= 0) close(master_);
  }

  bool ok() const { return out_ != nullptr && in_ != nullptr; }
  std::FILE* out() { return out_; }
  std::FILE* in() { return in_; }

  // Everything that came since the last call, up to and including marker; empty when the
  // marker does not come within a few seconds.
  std::string Until(const std::string& marker) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, 5s, [&] { return output_.find(marker) != std::string::npos; })) {
      return "";
    }
    std::size_t end = output_.find(marker) + marker.size();
    std::string taken = output_.substr(0, end);
    output_.erase(0, end);
    return taken;
  }

  // Marks the end of what was sent so far: ncurses has flushed its output when a call
  // returns, and the mark follows it on the same terminal.
  std::string UntilNow() {
    const std::string mark = "<<mark>>";
    if (write(fileno(out_), mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) {
      return "";
    }
    std::string sent = Until(mark);
    return sent.substr(0, sent.size() - std::min(sent.size(), mark.size()));
  }

  // Types bytes and waits until they can be read on the slave side.
  bool Type(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      return false;
    }
    pollfd p{fileno(in_), POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
  }

 private:
  void Collect() {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
      arrived_.notify_all();
    }
  }

  int master_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string output_;
};

class TerminalBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    backend_ =
        TerminalBackend::Start(pty_.out(), pty_.in(), "xterm-256color", [this] { return now_; });
    ASSERT_NE(backend_, nullptr);
  }
  void TearDown() override { backend_.reset(); }

  // What one update sends.
  std::string ShowAndRead(bool force) {
    backend_->Show(grid_, force);
    return pty_.UntilNow();
  }

  Pty pty_{80, 25};
  TerminalBackend::TimePoint now_{};
  Grid grid_;
  std::unique_ptr<TerminalBackend> backend_;
};

TEST_F(TerminalBackendTest, NeverSwitchesToTheAlternateScreen) {
  grid_.At(1, 1).ch = '\xCE';
  // ncurses enters the alternate screen as it starts; the backend leaves it at once, before
  // anything is drawn, and never goes back.
  std::string start = pty_.UntilNow();
  std::string enter = "\x1b[?1049h", leave = "\x1b[?1049l";
  EXPECT_LT(start.find(enter), start.find(leave)) << ::testing::PrintToString(start);
  EXPECT_EQ(start.find(enter, start.find(enter) + 1), std::string::npos);
  std::string sent = ShowAndRead(true);
  backend_->Finish(grid_);
  sent += pty_.UntilNow();
  EXPECT_NE(sent.find("╬"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[?1049"), std::string::npos) << ::testing::PrintToString(sent);
}

TEST_F(TerminalBackendTest, UpdatesCloserThanAThirtiethOfASecondAreSkipped) {
  grid_.At(5, 5).ch = '\xCE';
  EXPECT_NE(ShowAndRead(true).find("╬"), std::string::npos);

  grid_.At(5, 5).ch = '\xB2';
  now_ += 10ms;
  EXPECT_EQ(ShowAndRead(false).find("▓"), std::string::npos);
  now_ += 30ms;
  EXPECT_NE(ShowAndRead(false).find("▓"), std::string::npos);

  grid_.At(5, 5).ch = '\xDB';
  now_ += 1ms;
  EXPECT_NE(ShowAndRead(true).find("█"), std::string::npos) << "a forced update always goes";
}

TEST_F(TerminalBackendTest, KeysAreReadWithoutWaiting) {
  EXPECT_EQ(backend_->PollKey(), std::nullopt);
  ASSERT_TRUE(pty_.Type("xy"));
  EXPECT_EQ(backend_->PollKey(), 'x');
  EXPECT_EQ(backend_->PollKey(), 'y');
  EXPECT_EQ(backend_->PollKey(), std::nullopt);
}

TEST_F(TerminalBackendTest, EveryMouseButtonChangeReachesThePolls) {
  // xterm-256color reports the mouse in the SGR form: ESC [ < button ; x ; y, M or m.
  ASSERT_TRUE(pty_.Type("\x1b[<0;10;5M"));
  PointerState pressed = backend_->PollMouse();
  EXPECT_TRUE(pressed.left);
  EXPECT_EQ(pressed.row, 5);
  EXPECT_EQ(pressed.col, 10);
  ASSERT_TRUE(pty_.Type("\x1b[<0;10;5m"));
  EXPECT_FALSE(backend_->PollMouse().left);

  // A click within one write comes as the release alone; the polls still see both states.
  ASSERT_TRUE(pty_.Type("\x1b[<2;3;4M\x1b[<2;3;4m"));
  EXPECT_TRUE(backend_->PollMouse().right);
  EXPECT_FALSE(backend_->PollMouse().right);
  EXPECT_FALSE(backend_->PollMouse().right);
}

TEST_F(TerminalBackendTest, ChildWritesFromTheGridCursorAndThePictureComesBack) {
  grid_.At(1, 1).ch = '\xCE';
  grid_.Locate(8, 1);
  ShowAndRead(true);
  backend_->SuspendForChild();
  EXPECT_NE(pty_.Until("\x1b[8;1H").find("\x1b[8;1H"), std::string::npos);
  backend_->ResumeAfterChild();
  std::string repaint = pty_.UntilNow();
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << ::testing::PrintToString(repaint);
  EXPECT_NE(repaint.find("╬"), std::string::npos) << "and painted again";
}

TEST_F(TerminalBackendTest, FinishPutsThePromptOnTheRowBelowTheCursor) {
  grid_.Locate(24, 1);
  backend_->Finish(grid_);
  std::string sent = pty_.Until("\r\n");
  EXPECT_NE(sent.find("\x1b[24;1H\r\n"), std::string::npos);
  // After the end nothing more reaches the terminal.
  EXPECT_EQ(backend_->PollKey(), std::nullopt);
  backend_->Show(grid_, true);
  backend_->Bell();
  backend_->Finish(grid_);
}

TEST(TerminalBackendStart, UnknownTerminalTypeGivesNoBackend) {
  Pty pty(80, 25);
  ASSERT_TRUE(pty.ok());
  EXPECT_EQ(TerminalBackend::Start(pty.out(), pty.in(), "no-such-terminal-type"), nullptr);
}

}  // namespace
}  // namespace lorvant
