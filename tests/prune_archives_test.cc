// lorpurge --prune-archives DAYS, run as the real program after a purge: the archives of the
// home folder older than DAYS days go, each named in the account; a link, a file of another
// kind, one just young enough and what waits in PENDING stay; a dry run only lists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/host_files.h"
#include "support/purge_process.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::DownloadLine;
using testing::ShiftDate;

// The moment the program's clock starts at under the test's libfaketime.
time_t FakeStart() {
  struct tm local {};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 21;
  local.tm_hour = 10;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

void SetAge(const std::string& host, int64_t secondsOld, bool link = false) {
  const struct timespec when[2] = {{FakeStart() - secondsOld, 0}, {FakeStart() - secondsOld, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), when, link ? AT_SYMLINK_NOFOLLOW : 0), 0) << host;
}

constexpr int64_t kDay = 24 * 60 * 60;

class PruneArchivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    board_.WriteStandardBoard();
    board_.Write(BoardFixture::kDownloadTxt,
                 testing::JoinLines(
                     {DownloadLine("JOHN DOE", ShiftDate(testing::kFakeToday, -90), "OLD.ZIP"),
                      DownloadLine("ANN LEE", testing::kFakeToday, "NEW.ZIP")}));
    // name -> age in seconds
    for (const auto& [name, age] : std::vector<std::pair<std::string, int64_t>>{
             {"1101TXT.001", 40 * kDay},
             {"1201LOG.002", 20 * kDay},
             {"1211txt.001", 10 * kDay + 60},  // just older than ten days
             {"1211TXT.002", 10 * kDay - 60},  // just younger
             {"NOTES.TXT", 400 * kDay},        // not an archive's name
             {"1001TXT.001.BAK", 400 * kDay},
         }) {
      board_.Write(std::string("C:\\LOR\\") + name, "PK");
      SetAge(board_.Host(std::string("C:\\LOR\\") + name), age);
    }
    // A link under an archive's name, to an old file outside the home folder.
    board_.Write("C:\\KEEP.ZIP", "mine");
    SetAge(board_.Host("C:\\KEEP.ZIP"), 400 * kDay);
    fs::create_symlink(board_.Host("C:\\KEEP.ZIP"), board_.Host("C:\\LOR\\0901TXT.001"));
    SetAge(board_.Host("C:\\LOR\\0901TXT.001"), 400 * kDay, true);
    // A folder under an archive's name.
    fs::create_directories(board_.Host("C:\\LOR\\0801LOG.001"));
  }

  std::string Run(const std::vector<std::string>& arguments, int& code) {
    std::vector<std::string> env = board_.Env().Entries();
    env.push_back("LC_ALL=C");
    const std::string out = board_.root() + ".account";
    testing::PurgeProcess run(env, arguments, out);
    code = run.Wait();
    std::string account = testing::ReadHostFile(out);
    fs::remove(out);
    return account;
  }

  std::vector<std::string> Home() const { return board_.List("C:\\LOR"); }

  BoardFixture board_;
};

TEST_F(PruneArchivesTest, DeletesOnlyThisProgramsArchivesOlderThanTheDays) {
  int code = -1;
  const std::string account = Run({"--prune-archives", "10", "/TextDays:30"}, code);
  EXPECT_EQ(code, kExitPurged) << account;
  const std::vector<std::string> home = Home();
  auto has = [&](const std::string& name) {
    return std::find(home.begin(), home.end(), name) != home.end();
  };
  for (const char* gone : {"1101TXT.001", "1201LOG.002", "1211txt.001"}) {
    EXPECT_FALSE(has(gone)) << gone << "\n" << account;
    // Named as DOS shows its paths, upper-cased.
    std::string shown = gone;
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(account.find("Deleted the old archive C:\\LOR\\" + shown), std::string::npos)
        << account;
  }
  for (const char* kept : {"1211TXT.002", "NOTES.TXT", "1001TXT.001.BAK", "0901TXT.001",
                           "0801LOG.001", "1221TXT.001", "PENDING"}) {
    EXPECT_TRUE(has(kept)) << kept << "\n" << account;
  }
  EXPECT_EQ(testing::ReadHostFile(board_.Host("C:\\KEEP.ZIP")), "mine");
  EXPECT_NE(account.find("Archives older than 10 days deleted: 3"), std::string::npos) << account;
}

TEST_F(PruneArchivesTest, ADryRunListsAndDeletesNothing) {
  const std::vector<std::string> before = Home();
  int code = -1;
  const std::string account = Run({"-n", "--prune-archives=30", "/TextDays:30"}, code);
  EXPECT_EQ(code, kExitNothingDone) << account;
  EXPECT_EQ(Home(), before);
  EXPECT_NE(account.find("Would delete the old archive C:\\LOR\\1101TXT.001"), std::string::npos)
      << account;
  EXPECT_EQ(account.find("1201LOG.002"), std::string::npos) << account;
}

TEST_F(PruneArchivesTest, ABadCountIsAUsageErrorAndChangesNothing) {
  const std::vector<std::string> before = Home();
  const std::string log = board_.Read(BoardFixture::kDownloadTxt);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--prune-archives", "0", "/TextDays:30"},
           {"--prune-archives", "-3", "/TextDays:30"},
           {"--prune-archives", "ten", "/TextDays:30"},
           {"--prune-archives=", "/TextDays:30"},
           {"--prune-archives", "10"},
           {"--prune-archives", "10", "--restore", "1101TXT.001"},
       }) {
    int code = -1;
    const std::string account = Run(args, code);
    EXPECT_EQ(code, kExitUsage) << args[1] << "\n" << account;
    EXPECT_EQ(Home(), before);
    EXPECT_EQ(board_.Read(BoardFixture::kDownloadTxt), log);
  }
}

}  // namespace
}  // namespace lorvant
