// A node that writes a Download.txt line in two pieces through the descriptor it holds, at
// its own offset, as DOSBox passes a DOS program's writes on in flushes that end where they
// end: the purge runs between the two pieces. The piece at the end of the log is a line in
// progress: kept unjudged, byte for byte, at the end of the new log, so that the rest, which
// reaches the old file, completes it when it is carried over (in the same run, or by the
// next). Wherever the cut falls, no run stops on an undatable piece, and after the next run
// every line is whole and exactly once in the log or in an archive. The node is a real forked
// process, so that the purge sees the old file held open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "scan/download_purge.h"
#include "support/board_fixture.h"
#include "support/node_process.h"
#include "support/test_context.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

using testing::BoardFixture;

constexpr const char* kLog = BoardFixture::kDownloadTxt;
constexpr const char* kOld = "01-15-2026";  // old enough to go under /TextDays:30

std::string NodeLine(int n) {
  return testing::DownloadLine("NODE H", kOld, "H" + std::to_string(n) + ".ZIP") + "\r\n";
}

// The node: a child process that opens the log once and writes the bytes it is sent at the
// offsets it is told, through that one descriptor, until Close().
class PieceWriter {
 public:
  explicit PieceWriter(const std::string& logHost)
      : child_([logHost](int command, int done) { Serve(logHost, command, done); }) {}

  // Writes bytes at offset and returns once they are in the file.
  void WriteAt(int64_t offset, const std::string& bytes) {
    const int64_t header[2] = {offset, static_cast<int64_t>(bytes.size())};
    char ack = 0;
    if (::write(child_.command(), header, sizeof header) != sizeof header ||
        ::write(child_.command(), bytes.data(), bytes.size()) !=
            static_cast<ssize_t>(bytes.size()) ||
        ::read(child_.done(), &ack, 1) != 1) {
      ADD_FAILURE() << "the node did not write its piece";
    }
  }

  void Close() { child_.Close(); }

 private:
  [[noreturn]] static void Serve(const std::string& logHost, int command, int done) {
    const int log = ::open(logHost.c_str(), O_WRONLY);
    if (log < 0) _exit(1);
    for (int64_t header[2]; ::read(command, header, sizeof header) == sizeof header;) {
      std::string bytes(static_cast<std::size_t>(header[1]), '\0');
      if (::read(command, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
          ::pwrite(log, bytes.data(), bytes.size(), header[0]) !=
              static_cast<ssize_t>(bytes.size()) ||
          ::write(done, "k", 1) != 1) {
        _exit(1);
      }
    }
    _exit(::close(log) == 0 ? 0 : 1);
  }

  testing::ServingChild child_;
};

// When the node writes the rest of its line (and one more whole line after it).
enum class Rest {
  kWhileTheScanWaits,  // at the purge's first wait: the end of the log it is looking at
  kAfterTheRename,     // while the purge carries over what reaches the old file
  kAfterThePurge,      // once it has ended: the next run carries it over
};

// The purge's clock: calls its hook at every tick.
struct HookedClock : FakeClock {
  std::function<void()> tick;
  void Idle() override {
    FakeClock::Idle();
    if (tick) tick();
  }
};

bool Renamed(const std::string& host, ino_t original) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && st.st_ino != original;
}

int Purge(const BoardFixture& board, Clock& clock) {
  testing::TestContext tc;
  board.Configure(tc.ctx);
  tc.ctx.clock = &clock;
  return testing::ExitCodeOf(
             [&] { return PurgeDownloadList(tc.ctx, "TEXTDAYS:30", PurgeMode::kByDays); })
      .value_or(-1);
}

std::vector<std::string> WholeLines(const std::string& bytes, const char* where) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << where << " ends in a piece of a line: " << bytes.substr(at);
      break;
    }
    lines.push_back(bytes.substr(at, end + 2 - at));
    at = end + 2;
  }
  return lines;
}

struct Cut {
  const char* title;
  std::size_t at;  // bytes of the line in the first piece
};

void PrintTo(const Cut& cut, std::ostream* os) { *os << cut.title; }
void PrintTo(Rest rest, std::ostream* os) { *os << static_cast<int>(rest); }

class LineInProgressTest : public ::testing::TestWithParam<std::tuple<Cut, Rest>> {};

TEST_P(LineInProgressTest, EveryLineIsWholeAndOnceAfterTheNextRunAndNoRunStops) {
  const auto [cut, rest] = GetParam();
  BoardFixture board;
  board.WriteStandardBoard();
  std::string original;
  for (int i = 0; i < 30; ++i) {
    original += testing::DownloadLine("USER", i % 3 ? "12-01-2026" : kOld,
                                      "B" + std::to_string(i) + ".ZIP") +
                "\r\n";
  }
  board.Write(kLog, original);
  const std::string logHost = board.Host(kLog);
  struct stat st;
  ASSERT_EQ(0, ::stat(logHost.c_str(), &st));
  const ino_t originalInode = st.st_ino;

  const std::string line = NodeLine(50), next = NodeLine(51);
  const std::size_t at = cut.at > 0 ? cut.at : line.size() - 2;  // 0: just before the CR LF
  const auto offset = static_cast<int64_t>(original.size());
  PieceWriter node(logHost);
  node.WriteAt(offset, line.substr(0, at));
  bool restWritten = false;
  auto writeRest = [&] {
    node.WriteAt(offset + static_cast<int64_t>(at), line.substr(at));
    node.WriteAt(offset + static_cast<int64_t>(line.size()), next);
    restWritten = true;
  };

  HookedClock clock;
  clock.tick = [&] {
    if (restWritten) return;
    if (rest == Rest::kWhileTheScanWaits ||
        (rest == Rest::kAfterTheRename && Renamed(logHost, originalInode))) {
      writeRest();
    }
  };
  EXPECT_EQ(kExitPurged, Purge(board, clock)) << "the first run";
  clock.tick = nullptr;
  if (!restWritten) writeRest();
  node.Close();
  FakeClock later;
  EXPECT_EQ(kExitPurged, Purge(board, later)) << "the next run";

  std::map<std::string, int> seen;
  for (const std::string& l : WholeLines(original, "the original")) seen[l] = 0;
  seen[line] = seen[next] = 0;
  std::vector<std::string> strangers;
  auto place = [&](const std::string& bytes, const char* where) {
    for (const std::string& l : WholeLines(bytes, where)) {
      auto it = seen.find(l);
      if (it == seen.end()) {
        strangers.push_back(l);
      } else {
        ++it->second;
      }
    }
  };
  place(board.Read(kLog), "the log");
  for (const char* archive : {"C:\\LOR\\1222TXT.001", "C:\\LOR\\1222TXT.002"}) {
    for (const auto& [name, bytes] : testing::ZipEntries(board.Host(archive))) {
      place(bytes, archive);
    }
  }
  for (const std::string& l : strangers) ADD_FAILURE() << "not a line anybody wrote: " << l;
  for (const auto& [l, times] : seen) EXPECT_EQ(1, times) << l;
  for (const std::string& name : board.List("C:\\PCB\\MAIN")) {
    EXPECT_EQ(std::string::npos, name.find("lorvant-")) << "left beside the log: " << name;
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Cut, Rest>>& info) {
  static const char* const kRest[] = {"WhileTheScanWaits", "AfterTheRename", "AfterThePurge"};
  return std::string(std::get<0>(info.param).title) +
         kRest[static_cast<int>(std::get<1>(info.param))];
}

// "D,NODE H,01-15-2026,14:05,H50.ZIP,Z,0,1877": the first field, the date from byte 9 to
// byte 19, the rest after it; 0 stands for just before the CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cuts, LineInProgressTest,
    ::testing::Combine(::testing::Values(Cut{"InsideTheFirstField", 1}, Cut{"InsideTheDate", 14},
                                         Cut{"AfterTheDate", 20}, Cut{"JustBeforeTheLineEnd", 0}),
                       ::testing::Values(Rest::kWhileTheScanWaits, Rest::kAfterTheRename,
                                         Rest::kAfterThePurge)),
    CaseName);

}  // namespace
}  // namespace lorvant
