/*
 * Runs ShellBanner over a screen that already holds text in other colours, then checks the grid
 * row by row, the cursor and the reported command. Four banner rows, a blank, the command and a
 * blank put the cursor on row 8.
 */
#include "commit/shell_banner.h"

#include "gtest/gtest.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

using testing::TestContext;

TEST(ShellBannerTest, ClearsTheScreenAndShowsTheBannerAndTheCommand) {
  TestContext tc;
  tc.grid().Color(14, 1);
  tc.grid().Print("something from before", true);
  const std::string command = "PKZIP -ex -m C:\\LOR\\1221TXT.001 C:\\PCB\\DOWNLOAD.OLD";

  ShellBanner(tc.screen, command);

  // 32 + 10 + 34 + 2 sides make the 78 columns read.
  std::string blanks32(32, ' '), blanks34(34, ' ');
  EXPECT_EQ(tc.Text(1, 1, 78), "\xD5" + std::string(76, '\xCD') + "\xB8");
  EXPECT_EQ(tc.Text(2, 1, 78), "\xB3" + blanks32 + "Lorvantool" + blanks34 + "\xB3");
  EXPECT_EQ(tc.Text(3, 1, 78), "\xB3" + blanks32 + "DOS  Shell" + blanks34 + "\xB3");
  EXPECT_EQ(tc.Text(4, 1, 78), "\xD4" + std::string(76, '\xCD') + "\xBE");
  EXPECT_EQ(tc.Text(5), std::string(80, ' '));
  EXPECT_EQ(tc.Text(6, 1, static_cast<int>(command.size())), command);
  EXPECT_EQ(tc.Text(7), std::string(80, ' '));
  EXPECT_EQ(tc.grid().row(), 8) << "the archiver writes below the banner";
  EXPECT_EQ(tc.grid().col(), 1);
  // Nothing is printed on row 25, so its colours come from the clearing alone.
  for (int row : {1, 6, 25}) EXPECT_EQ(tc.grid().At(row, 1).attr, MakeAttr(15, 0)) << row;
  EXPECT_EQ(tc.backend.reports.back(), command);
}

}  // namespace
}  // namespace lorvant
