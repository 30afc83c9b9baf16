// A node that keeps Download.txt open across the purge and writes through that one
// descriptor, as some doors do for a whole session: before the purge, while it runs, and long
// after it. The node is a real forked process; it opens the log before the purge and writes
// the lines it is told to, and the test tells it at every tick of the purge's own fake clock
// how many are due at its pace (1, 20 or 200 lines a second), so that nothing sleeps for
// real. The purge ends within bounded time whatever the pace; the old file, which the node
// still holds, keeps its second name; the next run carries over what it received later; and
// then every line is exactly once in the log or in an archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "scan/download_purge.h"
#include "support/board_fixture.h"
#include "support/node_process.h"
#include "support/test_context.h"
#include "support/text_lines.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;

constexpr const char* kToday = "12-22-2026";
constexpr const char* kLog = BoardFixture::kDownloadTxt;

// Line i of the node with its CR LF: every second one old enough to go when it is judged.
std::string NodeLine(int i) {
  return testing::DownloadLine("NODE 1", i % 2 ? "01-15-2026" : "12-20-2026",
                               "N" + std::to_string(i) + ".ZIP") +
         "\r\n";
}

// The node: a child process holding the log open (O_APPEND) from its start to Close().
class HeldOpenNode {
 public:
  explicit HeldOpenNode(const std::string& logHost)
      : child_([logHost](int command, int done) { Serve(logHost, command, done); }) {}

  // Writes lines [written, written + n) and returns once they are in the file.
  void Write(int n) {
    if (n <= 0 || !child_.running()) return;
    int ack = 0;
    if (::write(child_.command(), &n, sizeof n) != sizeof n ||
        ::read(child_.done(), &ack, sizeof ack) != sizeof ack || ack != n) {
      ADD_FAILURE() << "the node did not write its lines";
    }
    written_ += n;
  }
  int written() const { return written_; }

  // The node closes the log and ends.
  void Close() { child_.Close(); }

 private:
  [[noreturn]] static void Serve(const std::string& logHost, int command, int done) {
    const int log = ::open(logHost.c_str(), O_WRONLY | O_APPEND);
    if (log < 0) _exit(1);
    int next = 0;
    for (int n; ::read(command, &n, sizeof n) == sizeof n;) {
      std::string lines;
      for (int i = 0; i < n; ++i) lines += NodeLine(next++);
      if (::write(log, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) _exit(1);
      if (::write(done, &n, sizeof n) != sizeof n) _exit(1);
    }
    _exit(::close(log) == 0 ? 0 : 1);
  }

  testing::ServingChild child_;
  int written_ = 0;
};

// The purge's clock: at every tick the node writes the lines due at its pace.
struct PacedClock : FakeClock {
  HeldOpenNode* node = nullptr;
  double linesPerTick = 0, due = 0;
  void Idle() override {
    FakeClock::Idle();
    due += linesPerTick;
    node->Write(static_cast<int>(std::floor(due)) - node->written());
  }
};

// The CR LF lines of bytes, each with its end.
std::vector<std::string> Lines(const std::string& bytes) {
  std::string unended;
  std::vector<std::string> lines = testing::Lines(bytes, "\r\n", &unended);
  if (!unended.empty()) ADD_FAILURE() << "a line without its end: " << unended;
  for (std::string& line : lines) line += "\r\n";
  return lines;
}

std::vector<std::string> OldNamesBesideTheLog(const BoardFixture& board) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(board.Host(kLog)).parent_path())) {
    const std::string name = entry.path().filename();
    if (name.find(".lorvant-old-") != std::string::npos) names.push_back(name);
  }
  return names;
}

int Purge(const BoardFixture& board, Clock& clock) {
  testing::TestContext tc;
  board.Configure(tc.ctx);
  tc.ctx.clock = &clock;
  return testing::ExitCodeOf(
             [&] { return PurgeDownloadList(tc.ctx, "TEXTDAYS:30", PurgeMode::kByDays); })
      .value_or(-1);
}

class HeldOpenLogTest : public ::testing::TestWithParam<int> {};

TEST_P(HeldOpenLogTest, EveryLineReachesTheLogOrAnArchiveOnceAndThePurgeEndsInBoundedTime) {
  const int linesPerSecond = GetParam();
  BoardFixture board;
  board.WriteStandardBoard();
  std::string original;
  for (int i = 0; i < 300; ++i) {
    original += testing::DownloadLine("USER", i % 3 ? "12-01-2026" : "01-15-2026",
                                      "B" + std::to_string(i) + ".ZIP") +
                "\r\n";
  }
  board.Write(kLog, original);
  HeldOpenNode node(board.Host(kLog));
  node.Write(10);  // before the purge

  PacedClock clock;
  clock.SetDate(kToday);
  clock.node = &node;
  clock.linesPerTick = linesPerSecond / kTicksPerSecond;
  clock.due = node.written();
  const uint32_t start = clock.Ticks();
  ASSERT_EQ(10, Purge(board, clock));
  const double seconds = (clock.Ticks() - start) / kTicksPerSecond;
  const int duringThePurge = node.written() - 10;
  EXPECT_LT(seconds, 70) << "the purge did not end in bounded time";
  EXPECT_EQ(1u, OldNamesBesideTheLog(board).size())
      << "the old file the node holds keeps its second name";

  // Long after the purge: two minutes of the node's pace, through the same descriptor.
  node.Write(120 * linesPerSecond);
  const int written = node.written();
  node.Close();
  FakeClock later(kToday);
  ASSERT_EQ(10, Purge(board, later));
  EXPECT_TRUE(OldNamesBesideTheLog(board).empty()) << "the drained second name is gone";

  std::map<std::string, int> seen;
  for (const std::string& line : Lines(original)) seen[line] = 0;
  for (int i = 0; i < written; ++i) seen[NodeLine(i)] = 0;
  std::vector<std::string> places = {board.Read(kLog)};
  for (const char* archive : {"C:\\LOR\\1222TXT.001", "C:\\LOR\\1222TXT.002"}) {
    for (const auto& [name, bytes] : testing::ZipEntries(board.Host(archive))) {
      places.push_back(bytes);
    }
  }
  int strangers = 0, wrong = 0;
  for (const std::string& place : places) {
    for (const std::string& line : Lines(place)) {
      auto it = seen.find(line);
      if (it == seen.end()) {
        if (++strangers <= 3) ADD_FAILURE() << "not a line anybody wrote: " << line;
      } else {
        ++it->second;
      }
    }
  }
  for (const auto& [line, times] : seen) {
    if (times != 1 && ++wrong <= 5) ADD_FAILURE() << times << " times: " << line;
  }
  EXPECT_EQ(0, wrong) << "lines lost or doubled";
  EXPECT_EQ(0, strangers);
  std::cout << "[ node     ] " << linesPerSecond << " lines a second: the purge took " << seconds
            << " s on its clock, " << duringThePurge << " lines while it ran, " << written
            << " in all\n";
}

INSTANTIATE_TEST_SUITE_P(Paces, HeldOpenLogTest, ::testing::Values(1, 20, 200),
                         [](const auto& info) {
                           return std::to_string(info.param) + "LinesASecond";
                         });

}  // namespace
}  // namespace lorvant
