#include "app/help.h"

#include <gtest/gtest.h>

#include "screen/screen.h"
#include "support/sample_install.h"
#include "support/test_context.h"
#include "system/trim.h"

namespace lorvant {
namespace {

using testing::ExitCode;

struct Expected {
  int row, col;  // screen position of the text's first character
  int fore, back;
  const char* text;
};

// The panel's interior is rows 6 to 20, columns 5 to 75 (71 wide); centred lines put the
// odd blank on the right.
constexpr Expected kLines[] = {
    {5, 24, 4, 7, " Lorvantool v1.0  Purge Utility "},
    {7, 18, 1, 7, " Command Line Syntax To Purge Caller Logs : "},
    {9, 14, 0, 7, " LorPurge /CallName:NodeNumber:UserNameToPurge"},
    {10, 14, 0, 7, " LorPurge /CallDays:NodeNumber:NumberOfDaysToKeep"},
    {14, 13, 1, 7, " Command Line Syntax To Purge The Download.txt File : "},
    {16, 14, 0, 7, " LorPurge /TextFile:FileNameToPurge"},
    {17, 14, 0, 7, " LorPurge /TextName:UserNameToPurge"},
    {18, 14, 0, 7, " LorPurge /TextDays:NumberOfDaysToKeep"},
};

class ShowHelpTest : public ::testing::Test {
 protected:
  ShowHelpTest() {
    t_.grid().Color(15, 0);
    t_.grid().Print("Initalizing...", true);
    code_ = ExitCode([&] { return ShowHelp(t_.ctx); });
  }
  testing::TestContext t_;
  int code_ = -1;
};

TEST_F(ShowHelpTest, EndsWithExitCodeZero) {
  EXPECT_EQ(0, code_);
  EXPECT_EQ(5, t_.ctx.err.SiteCode);  // the attention tone of the wait came last
  EXPECT_EQ(HandlerScope::kPurge, t_.ctx.err.scope);
}

TEST_F(ShowHelpTest, LinesStandWhereAndInTheColoursTheyBelong) {
  for (const Expected& line : kLines) {
    const std::string text = line.text;
    EXPECT_EQ(text, t_.Text(line.row, line.col, static_cast<int>(text.size()))) << text;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      ASSERT_EQ(MakeAttr(line.fore, line.back), t_.grid().At(line.row, line.col + i).attr)
          << text << " at column " << line.col + i;
    }
  }
}

TEST_F(ShowHelpTest, FrameIsSingleLineRedOnGrey) {
  const uint8_t frame = MakeAttr(4, 7);
  EXPECT_EQ(Cell({0xDA, frame}), t_.grid().At(5, 4));
  EXPECT_EQ(Cell({0xBF, frame}), t_.grid().At(5, 76));
  EXPECT_EQ(Cell({0xC0, frame}), t_.grid().At(21, 4));
  EXPECT_EQ(Cell({0xD9, frame}), t_.grid().At(21, 76));
  EXPECT_EQ(Cell({0xC4, frame}), t_.grid().At(5, 10));
  EXPECT_EQ(Cell({0xC4, frame}), t_.grid().At(21, 40));
  for (int row = 6; row <= 20; ++row) {
    EXPECT_EQ(Cell({0xB3, frame}), t_.grid().At(row, 4)) << row;
    EXPECT_EQ(Cell({0xB3, frame}), t_.grid().At(row, 76)) << row;
  }
  // The interior is black on grey where nothing is written.
  EXPECT_EQ(Cell({' ', MakeAttr(0, 7)}), t_.grid().At(6, 5));
  EXPECT_EQ(Cell({' ', MakeAttr(0, 7)}), t_.grid().At(20, 75));
  // The shadow: dark grey on black, right of the frame and below it.
  EXPECT_EQ(MakeAttr(8, 0), t_.grid().At(12, 77).attr);
  EXPECT_EQ(MakeAttr(8, 0), t_.grid().At(12, 78).attr);
  EXPECT_EQ(MakeAttr(8, 0), t_.grid().At(22, 40).attr);
}

TEST_F(ShowHelpTest, LeavesRowOneAndABlankStatusRow) {
  EXPECT_EQ("Initalizing...", TrimBlanks(t_.Text(1)));
  EXPECT_EQ(std::string(80, ' '), t_.Text(25));
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(MakeAttr(15, 0), t_.grid().At(25, col).attr);
  EXPECT_EQ(24, t_.grid().row());
  EXPECT_EQ(1, t_.grid().col());
}

TEST_F(ShowHelpTest, WaitsForAKeyFirst) {
  // WaitForKey's count ran on the status line: about five seconds of ticks.
  EXPECT_GE(t_.clock.Ticks() - 1000u, 85u);
}

}  // namespace
}  // namespace lorvant
