// A purge while a board node keeps writing to Download.txt. The node is real: DOSBox running
// a batch of echo lines (each one opens the host file, writes one line at the end and closes
// it), and, so that the behaviour is proven where DOSBox cannot run, a forked writer process
// that does the same, once with O_APPEND and once as DOSBox does it (the size seen at the
// open is where the line is written). Every line the node wrote ends up exactly once in the
// new log or in the archive (lines judged by the scan go where the criterion sends them,
// lines that arrive later are carried over into the log), in the order written, and no line
// is lost, doubled or cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/board_fixture.h"
#include "support/purge_process.h"
#include "support/scratch_dir.h"
#include "support/text_lines.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::PurgeProcess;
using testing::ReadHostFile;

constexpr const char* kLog = BoardFixture::kDownloadTxt;
constexpr const char* kArchive = "C:\\LOR\\1221TXT.001";
// A log of this size keeps the purge busy for a few tenths of a second.
constexpr int kBoardLines = 300000;

std::string OldOrNew(int i) { return i % 2 ? "01-15-2026" : "12-20-2026"; }

// The board's own lines before the purge; every tenth is old enough to go.
std::string BoardLog() {
  std::string out;
  for (int i = 0; i < kBoardLines; ++i) {
    // Named strings: GCC 12 at -O3 sees a false overlap (-Wrestrict) in a literal put in
    // front of a temporary ("B" + std::to_string(i)).
    const std::string user = std::to_string(i % 7);
    const std::string number = std::to_string(i);
    out += testing::DownloadLine("USER " + user, i % 10 == 3 ? "01-15-2026" : "12-01-2026",
                                 "B" + number + ".ZIP");
    out += "\r\n";
  }
  return out;
}

// Line i of the node, without its CR LF: every second one old enough to go when judged.
std::string NodeLine(int i) {
  return testing::DownloadLine("NODE 1", OldOrNew(i), "N" + std::to_string(i) + ".ZIP");
}

bool IsOld(const std::string& line) { return line.find("01-15-2026") != std::string::npos; }

std::vector<std::string> Lines(const std::string& bytes, std::vector<std::string>& broken) {
  std::string unended;
  std::vector<std::string> lines = testing::Lines(bytes, "\r\n", &unended);
  if (!unended.empty()) broken.push_back("no CR LF at the end: " + unended);
  return lines;
}

int CountNodeLines(const std::string& bytes) {
  int n = 0;
  for (std::size_t at = 0; (at = bytes.find("NODE 1,", at)) != std::string::npos; ++at) ++n;
  return n;
}

struct NodeTally {
  int judgedIntoArchive = 0;  // old node lines the scan judged
  int oldInLog = 0;           // old node lines that reached the new log unjudged while the
                              // purge ran
  int outOfOrder = 0;         // node lines in the log after a later one
};

// Where each line was found: the board's lines must be where the scan sent them, the node's
// old lines in the archive only when judged; any other line is a piece of a cut one.
class LineLedger {
 public:
  // Node lines from purgeEnd on were written after the purge had ended.
  LineLedger(const std::string& original, int nodeLines, int purgeEnd) : purgeEnd_(purgeEnd) {
    std::vector<std::string> none;
    for (const std::string& line : Lines(original, none)) board_[line] = 0;
    for (int i = 0; i < nodeLines; ++i) node_[NodeLine(i)] = 0;
  }

  void Place(const std::string& line, bool inArchive) {
    if (auto it = board_.find(line); it != board_.end()) {
      ++it->second;
      EXPECT_EQ(inArchive, IsOld(line)) << line;
    } else if (auto at = node_.find(line); at != node_.end()) {
      ++at->second;
      PlaceNodeLine(line, inArchive);
    } else if (++strangers_ <= 5) {
      ADD_FAILURE() << "a line nobody wrote (cut or run together): " << line;
    }
  }

  void ExpectEachOnce() const {
    EXPECT_EQ(0, strangers_) << "pieces of lines";
    int wrong = 0;
    for (const auto* lines : {&board_, &node_}) {
      for (const auto& [line, times] : *lines) {
        if (times != 1 && ++wrong <= 5) ADD_FAILURE() << times << " times: " << line;
      }
    }
    EXPECT_EQ(0, wrong) << "lines lost or doubled";
  }

  const NodeTally& tally() const { return tally_; }

 private:
  void PlaceNodeLine(const std::string& line, bool inArchive) {
    const int n = std::stoi(line.substr(line.rfind(",N") + 2));
    if (inArchive) {
      ++tally_.judgedIntoArchive;
      EXPECT_TRUE(IsOld(line)) << line;
      return;
    }
    tally_.oldInLog += IsOld(line) && n < purgeEnd_;
    // A line written to the old file just before the rename reaches the new log after the
    // lines written to the new file meanwhile: carried over, not lost.
    tally_.outOfOrder += n < lastInLog_;
    lastInLog_ = std::max(lastInLog_, n);
  }

  std::map<std::string, int> board_, node_;
  int purgeEnd_, strangers_ = 0, lastInLog_ = -1;
  NodeTally tally_;
};

class LiveWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    board_.WriteStandardBoard();
    original_ = BoardLog();
    board_.Write(kLog, original_);
  }

  std::string LogHost() const { return board_.Host(kLog); }

  // Waits (bounded) until the node has written its first line.
  bool AwaitNode() const {
    for (int i = 0; i < 20000; ++i) {
      if (fs::file_size(LogHost()) > original_.size()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Runs the purge while the node writes; records how many node lines were there at its
  // start and at its end.
  void PurgeWhileTheNodeWrites() {
    const std::string output = board_.root() + "/purge-run.txt";
    std::vector<std::string> env = board_.Env().Entries();
    nodeLinesAtStart_ = CountNodeLines(ReadHostFile(LogHost()));
    PurgeProcess purge(env, "/TextDays:30", output);
    ASSERT_EQ(kExitPurged, purge.Wait()) << ReadHostFile(output);
    nodeLinesAtEnd_ = CountNodeLines(ReadHostFile(LogHost())) +
                      CountNodeLines(testing::ZipEntries(board_.Host(kArchive))["DOWNLOAD.OLD"]);
  }

  // Every board line and node line 0 .. written-1 exactly once, where it belongs; what
  // became of the node's lines.
  NodeTally ExpectEveryLineOnce(int written) {
    std::vector<std::string> broken;
    const auto archives = testing::ZipEntries(board_.Host(kArchive));
    EXPECT_EQ(1u, archives.size());
    const std::string archived = archives.empty() ? "" : archives.begin()->second;
    LineLedger ledger(original_, written, nodeLinesAtEnd_);
    for (const std::string& line : Lines(ReadHostFile(LogHost()), broken))
      ledger.Place(line, false);
    for (const std::string& line : Lines(archived, broken)) ledger.Place(line, true);
    const std::string waiting = WaitingForTheNextRun();
    for (const std::string& line : Lines(waiting, broken)) ledger.Place(line, false);
    for (const std::string& problem : broken) ADD_FAILURE() << problem;
    ledger.ExpectEachOnce();
    NodeTally tally = ledger.tally();
    std::cout << "[ node     ] " << written << " lines written, " << nodeLinesAtStart_
              << " before the purge, " << nodeLinesAtEnd_ - nodeLinesAtStart_ << " while it ran; "
              << tally.judgedIntoArchive << " judged into the archive, " << tally.oldInLog
              << " old ones reached the new log unjudged, " << tally.outOfOrder
              << " carried over behind later ones, " << CountNodeLines(waiting)
              << " waiting for the next run\n";
    EXPECT_LT(nodeLinesAtStart_, nodeLinesAtEnd_) << "the node wrote nothing while the purge ran";
    return tally;
  }

  // What a writer that opened the old log just before the rename wrote after the carry-over
  // stopped waiting for it: kept under the old file's second name (LOG.lorvant-old-PID-N+BYTES,
  // BYTES of it already in the log), which the next run drains before anything else. Not
  // lost; the drain itself is tested with the log replacement.
  std::string WaitingForTheNextRun() const {
    const fs::path log(LogHost());
    const std::string prefix = log.filename().string() + ".lorvant-old-";
    std::string waiting;
    for (const auto& entry : fs::directory_iterator(log.parent_path())) {
      const std::string name = entry.path().filename().string();
      const std::size_t plus = name.rfind('+');
      if (name.rfind(prefix, 0) != 0 || plus == std::string::npos) continue;
      const std::string bytes = ReadHostFile(entry.path().string());
      const std::size_t carried = std::stoul(name.substr(plus + 1));
      if (carried < bytes.size()) waiting += bytes.substr(carried);
    }
    return waiting;
  }

  BoardFixture board_;
  std::string original_;
  int nodeLinesAtStart_ = 0, nodeLinesAtEnd_ = 0;
};

// ---- DOSBox as the node ---------------------------------------------------------------------

// The node's batch: one echo per line (the batch language has no loop), each followed by a
// pause of work, so that the node writes a few hundred lines a second, as a busy board does.
std::string AppendBatch(int lines) {
  std::string batch = "@echo off\r\n";
  for (int i = 0; i < lines; ++i) {
    batch += "echo " + NodeLine(i) + ">> PCB\\MAIN\\DOWNLOAD.TXT\r\n";
    batch += "type PAD.TXT > NUL\r\n";
  }
  return batch + "exit\r\n";
}

class DosBoxNode {
 public:
  DosBoxNode(const BoardFixture& board, int lines) {
    board.Write("C:\\APPEND.BAT", AppendBatch(lines));
    board.Write("C:\\PAD.TXT", std::string(80000, 'x'));
    const std::string conf = dir_ / "dosbox.conf";
    testing::WriteHostFile(conf, "[sdl]\noutput=surface\n[autoexec]\nmount c \"" + board.root() +
                                     "\"\nc:\nAPPEND.BAT\n");
    output_ = dir_ / "dosbox.txt";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::setenv("HOME", dir_.path().c_str(), 1);  // its own dosbox folder, not the user's
      ::execlp("dosbox", "dosbox", "-conf", conf.c_str(), "-exit", nullptr);
      _exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // the group exists before any kill
  }
  ~DosBoxNode() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Waits (bounded) for the end of the batch; the exit status, -1 when it did not end.
  int Wait() {
    for (int i = 0; i < 30000 && pid_ > 0; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }
  std::string Output() const { return ReadHostFile(output_); }

 private:
  testing::ScratchDir dir_;
  std::string output_;
  pid_t pid_ = -1;
};

bool HaveDosBox() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

TEST_F(LiveWriterTest, DosBoxNodeWritingDuringThePurgeLosesNoLine) {
  if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  constexpr int kNodeLines = 600;
  DosBoxNode node(board_, kNodeLines);
  if (!AwaitNode()) {
    GTEST_SKIP() << "dosbox did not start headless:\n" << node.Output();
  }
  PurgeWhileTheNodeWrites();
  ASSERT_EQ(0, node.Wait()) << node.Output();
  ExpectEveryLineOnce(kNodeLines);
}

// ---- A forked writer as the node ------------------------------------------------------------

enum class WriteMode {
  kAppend,     // O_APPEND
  kSeekToEnd,  // at the size seen when the file was opened, as DOSBox writes
};

// Appends node lines, one open-write-close each, until told to stop; then reports how many.
class ForkedNode {
 public:
  ForkedNode(const std::string& path, WriteMode mode) {
    int stop[2], count[2];
    if (::pipe(stop) != 0 || ::pipe(count) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(stop[1]);
      ::close(count[0]);
      const int written = WriteUntilStopped(path, mode, stop[0]);
      (void)!::write(count[1], &written, sizeof written);
      _exit(0);
    }
    ::close(stop[0]);
    ::close(count[1]);
    stop_ = stop[1];
    count_ = count[0];
  }
  ~ForkedNode() { Stop(); }

  // Lets the node finish its line and end; how many lines it wrote.
  int Stop() {
    if (pid_ <= 0) return written_;
    ::close(stop_);
    if (::read(count_, &written_, sizeof written_) != sizeof written_) written_ = -1;
    ::close(count_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return written_;
  }

 private:
  static int WriteUntilStopped(const std::string& path, WriteMode mode, int stop) {
    ::fcntl(stop, F_SETFL, O_NONBLOCK);
    int i = 0;
    for (char c; ::read(stop, &c, 1) != 0; ++i) {
      const std::string line = NodeLine(i) + "\r\n";
      const int fd = ::open(path.c_str(), O_WRONLY | (mode == WriteMode::kAppend ? O_APPEND : 0));
      struct stat st;
      if (fd < 0 || ::fstat(fd, &st) != 0) _exit(1);
      const ssize_t n = mode == WriteMode::kAppend
                            ? ::write(fd, line.data(), line.size())
                            : ::pwrite(fd, line.data(), line.size(), st.st_size);
      if (n != static_cast<ssize_t>(line.size()) || ::close(fd) != 0) _exit(1);
      // The pace of a busy board: a line every fraction of a millisecond.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return i;
  }

  pid_t pid_ = -1;
  int stop_ = -1, count_ = -1, written_ = 0;
};

class ForkedNodeTest : public LiveWriterTest, public ::testing::WithParamInterface<WriteMode> {};

TEST_P(ForkedNodeTest, NodeWritingDuringThePurgeLosesNoLine) {
  ForkedNode node(LogHost(), GetParam());
  ASSERT_TRUE(AwaitNode());
  PurgeWhileTheNodeWrites();
  // A few lines more into the new log.
  const auto more = fs::file_size(LogHost()) + 500;
  for (int i = 0; i < 20000 && fs::file_size(LogHost()) < more; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const NodeTally tally = ExpectEveryLineOnce(node.Stop());
  EXPECT_GT(tally.judgedIntoArchive, 0) << "no line arrived during the scan";
  EXPECT_GT(tally.oldInLog, 0) << "no line arrived after the scan";
}

INSTANTIATE_TEST_SUITE_P(Modes, ForkedNodeTest,
                         ::testing::Values(WriteMode::kAppend, WriteMode::kSeekToEnd),
                         [](const auto& info) {
                           return info.param == WriteMode::kAppend ? "Append" : "SeekToEnd";
                         });

}  // namespace
}  // namespace lorvant
