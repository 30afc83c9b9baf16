// lorpurge --dry-run, run as the real program on a board of the test's own for each of the
// five commands: nothing on the board or in the installation changes (bytes, times, modes,
// not even a lock file or LORVANT.ERR), the totals are those the real purge run afterwards
// shows, and --list lists exactly the entries that the real purge archives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/host_files.h"
#include "support/other_process.h"
#include "support/purge_process.h"
#include "support/text_lines.h"
#include "system/trim.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::CallBlock;
using testing::CallerRecord;
using testing::DownloadLine;
using testing::Lines;
using testing::ShiftDate;
using testing::ShortDate;

constexpr const char* kToday = testing::kFakeToday;
constexpr const char* kPendingFile = "C:\\LOR\\PENDING\\00000001.TXT\\DOWNLOAD.OLD";

// What a file or folder is on disk, as far as anyone could tell that it changed.
struct Entry {
  std::string bytes;  // a file's contents, a link's target
  int64_t mtimeNs = 0;
  mode_t mode = 0;
  bool operator==(const Entry&) const = default;
};

// Every file, folder and link under root, by its path below root.
std::map<std::string, Entry> Snapshot(const std::string& root) {
  std::map<std::string, Entry> entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(item.path().c_str(), &st);
    Entry entry;
    entry.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    entry.mode = st.st_mode;
    if (S_ISREG(st.st_mode)) entry.bytes = testing::ReadHostFile(item.path());
    if (S_ISLNK(st.st_mode)) entry.bytes = fs::read_symlink(item.path());
    entries[fs::relative(item.path(), root)] = entry;
  }
  return entries;
}

// The account's lines that start with prefix, each without it.
std::vector<std::string> LinesAfter(const std::string& account, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(account)) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

// The totals as the final screen shows them, without the frame.
std::vector<std::string> Totals(const std::string& account) {
  std::vector<std::string> totals;
  for (const std::string& line : Lines(account)) {
    const std::size_t at = line.find("Total Lines");
    if (at != std::string::npos)
      totals.push_back(TrimBlanks(line.substr(at, line.find('|', at) - at)));
  }
  return totals;
}

// The value of key in the summary line (the account's last line).
std::string SummaryField(const std::string& account, const std::string& key) {
  const std::string last = Lines(account).back();
  const std::size_t at = last.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 2;
  return last.substr(start, last.find(' ', start) - start);
}

// What --list says of the entries in a purged-lines file: each Download.txt line, or each
// call block's first record and its count of records, or a record outside any call.
std::vector<std::string> ListOfArchived(const std::string& bytes, bool callerLog) {
  std::vector<std::string> list;
  if (!callerLog) {
    for (std::string line : Lines(bytes)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      list.push_back(TrimBlanks(line));
    }
    return list;
  }
  std::string first;
  int records = 0;
  // The file starts with a separator of its own.
  for (std::size_t at = testing::kCallerRecordBytes; at < bytes.size();
       at += testing::kCallerRecordBytes) {
    const std::string text = bytes.substr(at, 62);
    const bool separator = text == std::string(62, '*');
    if (records == 0 && !(text[2] == '-' && text[5] == '-')) {
      list.push_back(TrimBlanks(text) + "  (a record outside any call)");
      continue;
    }
    if (records++ == 0) first = TrimBlanks(text);
    if (separator) {
      list.push_back(first + "  (" + std::to_string(records) + " records)");
      records = 0;
    }
  }
  return list;
}

struct DryRunCase {
  const char* name;
  const char* command;
  bool callerLog;
};

class DryRunTest : public ::testing::TestWithParam<DryRunCase> {
 protected:
  void SetUp() override {
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    board_.WriteStandardBoard();
    const auto day = [](int ago) { return ShiftDate(kToday, -ago); };
    board_.Write(BoardFixture::kDownloadTxt,
                 testing::JoinLines({DownloadLine("JOHN SMITH", day(90), "OLD.ZIP"),
                                     DownloadLine("RAY COOK", day(45), "NEW.ZIP"),
                                     DownloadLine("RAY COOK", day(40), "OLD.ZIP"),
                                     DownloadLine("JOHN SMITH", day(3), "NEW.ZIP"),
                                     DownloadLine("ANN LEE", day(0), "OLD.ZIP")}));
    board_.Write(
        BoardFixture::kCallerLog,
        CallerRecord("      Caller Number: 1,061,432") + CallBlock(ShortDate(day(70)), "JOHN DOE") +
            CallBlock(ShortDate(day(35)), "RAY COOK", 1, {"Minutes Used: 3", "Bye"}) +
            CallBlock(ShortDate(day(10)), "JOHN DOE") + CallBlock(ShortDate(day(1)), "ANN LEE") +
            // A call in progress: the log leaves it open.
            CallBlock(ShortDate(day(0)), "JOHN DOE", 1, {"Minutes Used: 1"}, false));
    // What an earlier run left: side files of a killed purge and a file waiting for its
    // archive. A dry run leaves them alone; the real purge clears and archives them.
    board_.Write("C:\\PCB\\MAIN\\DOWNLOAD.NEW", "half written\r\n");
    board_.Write(kPendingFile, DownloadLine("OLDRUN", day(200), "GONE.ZIP") + "\r\n");
  }

  // Runs lorpurge with arguments; the account it printed.
  std::string Run(const std::vector<std::string>& arguments, int& code) {
    std::vector<std::string> env = board_.Env().Entries();
    env.push_back("LC_ALL=C");
    const std::string out = fs::path(board_.root()).parent_path() /
                            (fs::path(board_.root()).filename().string() + ".account");
    testing::PurgeProcess purge(env, arguments, out);
    code = purge.Wait();
    std::string account = testing::ReadHostFile(out);
    fs::remove(out);
    return account;
  }

  BoardFixture board_;
};

TEST_P(DryRunTest, ChangesNothingAndListsWhatTheRealPurgeArchives) {
  const std::map<std::string, Entry> before = Snapshot(board_.root());
  int code = -1;
  const std::string dry = Run({"--dry-run", "--list", GetParam().command}, code);
  EXPECT_EQ(code, 0) << dry;
  EXPECT_EQ(Snapshot(board_.root()), before) << "the dry run changed the disk\n" << dry;
  // Its disk refused no change either: none was tried.
  EXPECT_EQ(dry.find("the dry run tried to change the disk"), std::string::npos) << dry;
  EXPECT_NE(dry.find("DRY RUN: nothing is changed on disk"), std::string::npos) << dry;
  EXPECT_EQ(SummaryField(dry, "dry_run"), "yes");
  EXPECT_EQ(SummaryField(dry, "archive"), "-");

  const std::string real = Run({GetParam().command}, code);
  ASSERT_EQ(code, 10) << real;
  EXPECT_EQ(Totals(dry), Totals(real)) << dry << real;
  EXPECT_FALSE(Totals(dry).empty()) << dry;
  for (const char* key : {"scanned", "purged", "kept"}) {
    EXPECT_EQ(SummaryField(dry, key), SummaryField(real, key)) << key;
  }
  const std::string archive = SummaryField(real, "archive");
  ASSERT_NE(archive, "-") << real;
  const auto entries = testing::ZipEntries(board_.Host(archive));
  ASSERT_EQ(entries.size(), 1u) << archive;
  EXPECT_EQ(LinesAfter(dry, "Purge > "),
            ListOfArchived(entries.begin()->second, GetParam().callerLog))
      << dry;
  EXPECT_FALSE(board_.Exists(kPendingFile)) << "the real purge archived the waiting file";
}

// The same board, for tests of one command.
class DryRunBoard : public DryRunTest {};

TEST_F(DryRunBoard, NeedsNoPurgeLockAndCreatesNoLockFile) {
  // Another copy of the program is purging: it holds the purge lock.
  board_.Write("C:\\LOR\\LORVANT.LCK", "");
  testing::HeldLock purgeLock(board_.Host("C:\\LOR\\LORVANT.LCK"),
                              testing::HeldLock::Kind::kOpenFileDescription, F_WRLCK, 0, 1);
  ASSERT_TRUE(purgeLock.held());
  int code = -1;
  const std::string dry = Run({"-n", "/TextDays:30"}, code);
  EXPECT_EQ(code, 0) << dry;
  EXPECT_EQ(dry.find("Permission denied"), std::string::npos) << dry;
  EXPECT_NE(dry.find("Total Lines Purged  :3"), std::string::npos) << dry;

  fs::remove(board_.Host("C:\\LOR\\LORVANT.LCK"));
  const std::map<std::string, Entry> before = Snapshot(board_.root());
  Run({"-n", "/CallDays:1:30"}, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Snapshot(board_.root()), before) << "no lock file";
}

TEST_F(DryRunBoard, AFailureEndsWithItsOwnCodeAndWritesNoErrorLog) {
  // A Download.txt line whose year cannot be read stops the dry run as it stops the purge.
  board_.Write(BoardFixture::kDownloadTxt, DownloadLine("RAY COOK", "01-02-03", "A.ZIP") + "\r\n");
  const std::map<std::string, Entry> before = Snapshot(board_.root());
  int code = -1;
  const std::string dry = Run({"--dry-run", "/TextDays:30"}, code);
  EXPECT_EQ(Snapshot(board_.root()), before) << dry;
  int realCode = -1;
  const std::string real = Run({"/TextDays:30"}, realCode);
  EXPECT_NE(realCode, 10) << real;
  EXPECT_EQ(code, realCode) << dry;
  EXPECT_EQ(SummaryField(dry, "exit"), std::to_string(realCode));
}

INSTANTIATE_TEST_SUITE_P(Commands, DryRunTest,
                         ::testing::Values(DryRunCase{"TextDays", "/TextDays:30", false},
                                           DryRunCase{"TextName", "/TextName:JOHN SMITH", false},
                                           DryRunCase{"TextFile", "/TextFile:OLD.ZIP", false},
                                           DryRunCase{"CallDays", "/CallDays:1:30", true},
                                           DryRunCase{"CallName", "/CallName:1:JOHN DOE", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lorvant
