// Host nodes that open the log, append one entry and close it, 2000 times a second, while
// purges run back to back, on both logs. Each purge renames a new log over the old one while
// the node writes: an entry it wrote to the old file just before the rename and the ones it
// wrote to the new log just after must end up in the order it wrote them. After the last run
// every entry is whole, exactly once in the log or an archive, in its call (a caller log's
// records of one call together, in order, closed by their separator) and in the order its
// node wrote it; the test prints how many were torn, misplaced, reordered and lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/board_fixture.h"
#include "support/host_files.h"
#include "support/node_process.h"
#include "support/purge_process.h"
#include "support/text_lines.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;

// Under the purge's faketime today is 12-21-2026: what is dated 01-15 goes, 12-20 stays.
constexpr const char* kOld = "01-15-2026";
constexpr const char* kRecent = "12-20-2026";
constexpr auto kPace = std::chrono::microseconds(500);  // 2000 entries a second
constexpr int kPurgesWhileItWrites = 8;

struct LogKind {
  const char* name;
  bool caller;
};

void PrintTo(const LogKind& kind, std::ostream* os) { *os << kind.name; }

// Entry n of the node: a Download.txt line, or record n % 4 of call n / 4 (a dated record,
// two more, its separator). Every second line, or call, is old enough to go.
std::string NodeEntry(bool caller, int n) {
  if (!caller) {
    return testing::DownloadLine("NODE 9", n % 2 ? kOld : kRecent,
                                 "N" + std::to_string(n) + ".ZIP") +
           "\r\n";
  }
  const int call = n / 4;
  const std::string date = std::string(call % 2 ? kOld : kRecent).erase(6, 2);  // MM-DD-YY
  switch (n % 4) {
    case 0:
      return testing::CallerRecord(date + " (12:32) (9) NODE NINE C" + std::to_string(call));
    case 3:
      return testing::CallerSeparator();
    default:
      return testing::CallerRecord("      N9 C" + std::to_string(call) + " record " +
                                   std::to_string(n % 4));
  }
}

// The board's own entries: every other one old.
std::string BoardLog(bool caller) {
  std::string out = caller ? testing::CallerSeparator() : "";
  for (int i = 0; i < 400; ++i) {
    const char* date = i % 2 ? kOld : kRecent;
    out += caller ? testing::CallBlock(std::string(date).erase(6, 2), "RAY COOK", 1, {"Minutes"})
                  : testing::DownloadLine("USER", date, "B" + std::to_string(i) + ".ZIP") + "\r\n";
  }
  return out;
}

struct Tally {
  int torn = 0, misplaced = 0, reordered = 0, lost = 0;
};

// Where the node's entries are. files: the log, each archive's entry, and what waits under
// an old log's second name, in that order.
Tally Count(bool caller, const std::vector<std::string>& files, int written) {
  std::map<std::string, int> number;
  for (int n = 0; n < written; ++n) {
    if (!caller || n % 4 != 3) number[NodeEntry(caller, n)] = n;
  }
  const std::string separator = testing::CallerSeparator();
  std::map<int, int> seen;
  // Where each entry was found: file, and place in it.
  std::map<int, std::pair<std::size_t, std::size_t>> at;
  Tally tally;
  std::vector<std::vector<std::string>> pieces(files.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::string unended;
    pieces[f] = testing::Lines(files[f], "\r\n", &unended);
    for (std::string& piece : pieces[f]) piece += "\r\n";
    if (!unended.empty()) pieces[f].push_back(unended);
    int last = -1;
    for (std::size_t p = 0; p < pieces[f].size(); ++p) {
      const std::string& piece = pieces[f][p];
      const auto it = number.find(piece);
      if (it == number.end()) {
        // The board's entries and the separators are whole; anything else is a piece.
        const bool whole =
            caller ? piece.size() == testing::kCallerRecordBytes &&
                         piece.find("N9 C") == std::string::npos &&
                         piece.find("NODE NINE") == std::string::npos
                   : piece.find("NODE 9") == std::string::npos && piece.ends_with("\r\n");
        if (!whole && ++tally.torn <= 5) ADD_FAILURE() << "a piece: " << piece;
        continue;
      }
      const int n = it->second;
      ++seen[n];
      at[n] = {f, p};
      if (n < last && ++tally.reordered <= 5) ADD_FAILURE() << "after a later one: " << piece;
      last = std::max(last, n);
      // A Download.txt line that stays is in the log (or waits for it): never archived.
      const bool archived = f != 0 && f + 1 != files.size();
      if (!caller && n % 2 == 0 && archived && ++tally.misplaced <= 5) {
        ADD_FAILURE() << "archived though it stays: " << piece;
      }
    }
  }
  for (const auto& [entry, n] : number) {
    if (seen[n] != 1 && ++tally.lost <= 5) ADD_FAILURE() << seen[n] << " times: " << entry;
  }
  if (caller) {
    // Each call's records together, in order, in one file, and closed by its separator when
    // the node wrote it.
    for (int call = 0; call * 4 < written; ++call) {
      bool together = at.count(call * 4) != 0;
      for (int r = 1; together && r < 3 && call * 4 + r < written; ++r) {
        const auto first = at[call * 4];
        together = at.count(call * 4 + r) != 0 && at[call * 4 + r].first == first.first &&
                   at[call * 4 + r].second == first.second + r;
      }
      if (together && call * 4 + 3 < written) {
        const auto [f, p] = at[call * 4];
        together = p + 3 < pieces[f].size() && pieces[f][p + 3] == separator;
      }
      if (!together && ++tally.misplaced <= 5) ADD_FAILURE() << "call " << call << " apart";
    }
  }
  return tally;
}

class NodeOrderTest : public ::testing::TestWithParam<LogKind> {
 protected:
  void SetUp() override {
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    board_.WriteStandardBoard();
    board_.Write(Log(), BoardLog(caller()));
  }
  bool caller() const { return GetParam().caller; }
  const char* Log() const {
    return caller() ? BoardFixture::kCallerLog : BoardFixture::kDownloadTxt;
  }
  std::string Command() const { return caller() ? "/CallDays:1:30" : "/TextDays:30"; }

  void PurgeNow(int run) {
    const std::string output = board_.root() + "/run-" + std::to_string(run) + ".txt";
    testing::PurgeProcess purge(board_.Env().Entries(), Command(), output);
    EXPECT_EQ(kExitPurged, purge.Wait()) << testing::ReadHostFile(output);
  }

  // The log, every archive's entries in the order of their numbers, what waits for a later
  // run under an old log's second name.
  std::vector<std::string> Files() const {
    std::vector<std::string> files{testing::ReadHostFile(board_.Host(Log()))};
    std::vector<fs::path> archives;
    static const std::regex kArchive("[0-9]{4}(TXT|LOG)\\.[0-9]{3}");
    for (const auto& entry : fs::directory_iterator(board_.Host("C:\\LOR"))) {
      if (std::regex_match(entry.path().filename().string(), kArchive)) {
        archives.push_back(entry.path());
      }
    }
    std::sort(archives.begin(), archives.end());
    for (const fs::path& archive : archives) {
      for (const auto& [name, bytes] : testing::ZipEntries(archive.string()))
        files.push_back(bytes);
    }
    std::string waiting;
    const fs::path log(board_.Host(Log()));
    for (const auto& entry : fs::directory_iterator(log.parent_path())) {
      const std::string name = entry.path().filename().string();
      const std::size_t plus = name.rfind('+');
      if (name.rfind(log.filename().string() + ".lorvant-old-", 0) != 0 ||
          plus == std::string::npos) {
        continue;
      }
      const std::string bytes = testing::ReadHostFile(entry.path().string());
      waiting +=
          bytes.substr(std::min<std::size_t>(std::stoul(name.substr(plus + 1)), bytes.size()));
    }
    files.push_back(waiting);
    return files;
  }

  BoardFixture board_;
};

TEST_P(NodeOrderTest, EveryEntryIsWholeOnceInItsCallAndInItsNodesOrder) {
  const bool isCaller = caller();
  testing::AppendingNode node(
      board_.Host(Log()), [isCaller](int n) { return NodeEntry(isCaller, n); },
      testing::AppendingNode::WriteMode::kAppend, kPace);
  const auto start = fs::file_size(board_.Host(Log()));
  for (int i = 0; i < 20000 && fs::file_size(board_.Host(Log())) == start; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int run = 1; run <= kPurgesWhileItWrites; ++run) PurgeNow(run);
  const int written = node.Stop();
  ASSERT_GT(written, 0);
  PurgeNow(kPurgesWhileItWrites + 1);
  const Tally tally = Count(isCaller, Files(), written);
  std::cout << "[ nodes    ] " << GetParam().name << ", " << written
            << " entries at 2000 a second, " << kPurgesWhileItWrites
            << " purges while it wrote: " << tally.torn << " torn, " << tally.misplaced
            << " misplaced, " << tally.reordered << " reordered, " << tally.lost
            << " lost or doubled\n";
  EXPECT_EQ(0, tally.torn);
  EXPECT_EQ(0, tally.misplaced);
  EXPECT_EQ(0, tally.reordered);
  EXPECT_EQ(0, tally.lost);
}

INSTANTIATE_TEST_SUITE_P(Logs, NodeOrderTest,
                         ::testing::Values(LogKind{"DownloadList", false},
                                           LogKind{"CallerLog", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lorvant
