/*
 * Runs ShowTotals on a test context and reads the result back from the grid: texts, colours, the
 * frame, the cursor and the exit code. Panel rows become screen rows by adding the top border's
 * row, so panel row 2 is screen row 11 for a download list and row 6 for a caller log.
 */
#include "report/totals.h"

#include "commit/output.h"
#include "gtest/gtest.h"
#include "support/test_context.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

using testing::TestContext;

int EndCode(TestContext& tc, LogEngine engine, PurgeMode mode, std::optional<uint64_t> scanned,
            uint64_t purged, uint64_t kept) {
  return ShowTotals(tc.ctx, engine, mode, scanned, purged, kept);
}

// Expects text centred in the 71 interior columns (5 to 75) of screen row, in fore on back.
void ExpectCentred(TestContext& tc, int row, const std::string& text, int fore, int back) {
  // "* TOTALS *" has 10 characters, so it starts at 5 + 61 / 2 = 35. A title is printed with a
  // blank at each end; leaving both out moves the start by one column, so the bare text is still
  // found. Only the first character's colour is checked.
  int col = 5 + (71 - static_cast<int>(text.size())) / 2;
  EXPECT_EQ(tc.Text(row, col, static_cast<int>(text.size())), text) << "row " << row;
  EXPECT_EQ(tc.grid().At(row, col).attr, MakeAttr(fore, back)) << text;
}

TEST(TotalsTest, DownloadListPanelShowsThreeExactCounts) {
  TestContext tc;
  // Read before the panel is shown, so that the difference below covers the whole wait.
  uint32_t ticks = tc.clock.Ticks();

  // The scanned count exceeds 32 bits and differs from purged plus kept, so the panel must show
  // the number given and not the sum. 16777217 is 2^24 + 1, which a single-precision float cannot
  // hold exactly.
  EXPECT_EQ(EndCode(tc, LogEngine::kDownloadList, PurgeMode::kByFile, 12345678901ull, 16777217, 0),
            10);

  ExpectCentred(tc, 9, "Purge By File Name", 14, 4);
  ExpectCentred(tc, 16, "Purged entries are archived in the home directory", 15, 1);
  ExpectCentred(tc, 11, "* TOTALS *", 14, 0);
  ExpectCentred(tc, 12, "Total Lines Scanned :12345678901", 15, 0);
  ExpectCentred(tc, 13, "Total Lines Purged  :16777217", 15, 0);
  ExpectCentred(tc, 14, "Total Lines NOT Purged :0", 15, 0);
  EXPECT_EQ(tc.grid().At(10, 4).ch, 0xBA) << "double-line frame";
  EXPECT_EQ(tc.grid().At(15, 5).attr, MakeAttr(6, 0)) << "brown on black interior";
  EXPECT_GE(tc.clock.Ticks() - ticks, 18u);
  EXPECT_EQ(tc.grid().row(), 24);
  EXPECT_EQ(tc.grid().col(), 1);
  EXPECT_EQ(tc.grid().attr(), MakeAttr(15, 0));
  // The account prints the totals once, with the final screen, not as reported lines too.
  EXPECT_EQ(std::find(tc.backend.reports.begin(), tc.backend.reports.end(),
                      "Total Lines Scanned :12345678901"),
            tc.backend.reports.end());
}

TEST(TotalsTest, CallerLogPanelHasNoScannedLine) {
  TestContext tc;

  EXPECT_EQ(EndCode(tc, LogEngine::kCallerLog, PurgeMode::kByDays, std::nullopt, 7, 5), 10);

  ExpectCentred(tc, 4, "Purge By Number Of Days", 14, 4);
  ExpectCentred(tc, 23, "Purged entries are archived in the home directory", 15, 1);
  ExpectCentred(tc, 6, "* TOTALS *", 14, 0);
  ExpectCentred(tc, 8, "Total Lines Purged  :7", 15, 0);
  ExpectCentred(tc, 10, "Total Lines NOT Purged :5", 15, 0);
  // Looks through all rows inside the panel, so a scanned line would be found wherever it stood.
  for (int row = 5; row <= 22; ++row) {
    EXPECT_EQ(tc.Text(row).find("Scanned"), std::string::npos) << row;
  }
}

// Checks the titles with their outer blanks, which the centred checks leave out.
TEST(TotalsTest, TitlesFollowThePurgeMode) {
  EXPECT_EQ(PurgeTitle(PurgeMode::kByDays), " Purge By Number Of Days ");
  EXPECT_EQ(PurgeTitle(PurgeMode::kByName), " Purge By User Name ");
  EXPECT_EQ(PurgeTitle(PurgeMode::kByFile), " Purge By File Name ");
}

}  // namespace
}  // namespace lorvant
