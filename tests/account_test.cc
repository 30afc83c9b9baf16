// The plain-text account of a headless purge, as a cron mail shows it: the real lorpurge
// run on a small board, in the C locale and in a UTF-8 one, its account read from a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/host_files.h"
#include "support/purge_process.h"
#include "support/text_lines.h"
#include "system/trim.h"

namespace lorvant {
namespace {

using testing::BoardFixture;
using testing::Lines;

// Overlapping matches count too, because the search resumes one character after each hit: "aa" in
// "aaa" gives 2. An empty needle would give the text's length plus one.
std::size_t Occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

struct AccountLocale {
  // Becomes the suffix of the test's name, where googletest takes only letters, digits and
  // underscores, so "C.UTF-8" itself could not serve.
  const char* name;
  const char* locale;
  const char* frameSide;  // the totals panel's double vertical line
};

class AccountTest : public ::testing::TestWithParam<AccountLocale> {
 protected:
  void SetUp() override {
    // A skip here returns from SetUp and keeps the test body from running. The expected summaries
    // and archive names hold a fixed date and time, so they can match only under the faked clock.
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    board_.WriteStandardBoard();
    // One line falls on each side of the 30-day limit: 01-15-2026 is 340 days before the run's
    // 12-21-2026 and goes, while today's line stays. The totals of 2 scanned, 1 purged and 1 kept
    // rest on this.
    board_.Write(BoardFixture::kDownloadTxt,
                 testing::DownloadLine("OLDUSER", "01-15-2026", "OLD.ZIP") + "\r\n" +
                     testing::DownloadLine("NEWUSER", testing::kFakeToday, "NEW.ZIP") + "\r\n");
  }

  // Runs lorpurge with arguments; the account it printed.
  std::string Run(const std::vector<std::string>& arguments, int& code,
                  const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = board_.Env().Entries();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());  // the last LORVANT counts
    // Added after both lists so that it is the last LC_ALL, which overrides LANG and the other LC_
    // variables.
    env.push_back(std::string("LC_ALL=") + GetParam().locale);
    const std::string out = board_.root() + "/account";
    testing::PurgeProcess purge(env, arguments, out);
    // The account is read only after the process has ended, when its last line, the summary, has
    // been written. Later runs in the same test use the same path.
    code = purge.Wait();
    return testing::ReadHostFile(out);
  }

  BoardFixture board_;
};

TEST_P(AccountTest, APurgeTellsItsTotalsOnceAndEndsWithItsSummary) {
  int code = -1;
  const std::string account = Run({"/TextDays:30"}, code);
  ASSERT_EQ(code, 10) << account;
  EXPECT_EQ(Occurrences(account, "Total Lines Purged  :1"), 1u) << account;
  EXPECT_EQ(Occurrences(account, "Total Lines NOT Purged :1"), 1u) << account;
  // The 24 blanks pin the column of the text inside the panel as well as the frame character of
  // the locale.
  EXPECT_NE(account.find(std::string(GetParam().frameSide) + std::string(24, ' ') +
                         "Total Lines Scanned :2"),
            std::string::npos)
      << account;
  if (std::string(GetParam().locale) == "C") {
    // Without the cast a signed char would let high bytes pass: 0xE2 would be -30, which is below
    // 0x80.
    for (char c : account) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << account;
  }
  const std::vector<std::string> lines = Lines(account);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "lorpurge: time=2026-12-21T10:00:00 command=/TextDays:30 dry_run=no "
            "log=C:\\PCB\\MAIN\\DOWNLOAD.TXT log_host=" +
                board_.Host(BoardFixture::kDownloadTxt) +
                " scanned=2 purged=1 kept=1 archive=C:\\LOR\\1221TXT.001 exit=10");
}

TEST_P(AccountTest, EveryEndHasTheSummaryWithItsExitCode) {
  // A dash stands for a value the run never got. The standard board has no caller log, so the
  // third case can name the log but has no counts or archive.
  struct Case {
    std::vector<std::string> arguments;
    std::string fields;  // what the summary says between dry_run and exit
  } cases[] = {
      {{}, "log=- log_host=- scanned=- purged=- kept=- archive=-"},
      {{"/TextDays:999"}, "log=- log_host=- scanned=- purged=- kept=- archive=-"},
      {{"/CallDays:1:30"},
       "log=C:\\PCB\\MAIN\\CALLER1 log_host=" + board_.Host(BoardFixture::kCallerLog) +
           " scanned=- purged=- kept=- archive=-"},
  };
  for (const Case& c : cases) {
    int code = -1;
    const std::string account = Run(c.arguments, code);
    ASSERT_GE(code, 0) << account;
    const std::vector<std::string> lines = Lines(account);
    ASSERT_FALSE(lines.empty());
    // The expected exit is the code the process really returned, so this checks that the two
    // agree, not which code each case gives.
    EXPECT_NE(
        lines.back().find(std::string(" dry_run=no ") + c.fields + " exit=" + std::to_string(code)),
        std::string::npos)
        << lines.back();
    EXPECT_EQ(lines.back().rfind("lorpurge: time=2026-12-21T10:00:00 command=", 0), 0u)
        << lines.back();
  }
}

TEST_P(AccountTest, ANativeHomeIsShownAsTheHostSpellsIt) {
  // The home directory named upper-cased, as a DOS habit would write it.
  const std::string home = board_.root() + "/LOR";
  int code = -1;
  // Only the variable is upper-cased; the directory keeps its spelling on disk, which both
  // expected paths use.
  const std::string account = Run({"/TextDays:30"}, code, {"LORVANT=" + UpperCase(home)});
  ASSERT_EQ(code, 10) << account;
  EXPECT_NE(account.find("Ziping " + home + "/1221TXT.001"), std::string::npos) << account;
  // The blanks at both ends make the match cover the whole field, so a longer path could not pass.
  EXPECT_NE(Lines(account).back().find(" archive=" + home + "/1221TXT.001 "), std::string::npos)
      << account;
}

INSTANTIATE_TEST_SUITE_P(Locales, AccountTest,
                         ::testing::Values(AccountLocale{"CLocale", "C", "|"},
                                           AccountLocale{"Utf8", "C.UTF-8", "║"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lorvant
