#include "screen/short_view.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvant {
namespace {

struct LeftOutCase {
  const char* name;
  std::string row24;  // CP437 text put at column 1 of row 24 (empty: left blank)
  std::string row25;  // the same for row 25
  int leftOut;
};

class RowLeftOutTest : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(RowLeftOutTest, LeavesOutTheRowWithNothingToRead) {
  Grid grid;
  grid.Put(1, 20, "Lorvantool v1.0   Purge Caller(x) Log", MakeAttr(15, 1));
  if (!GetParam().row24.empty()) grid.Put(24, 1, GetParam().row24, MakeAttr(7, 1));
  if (!GetParam().row25.empty()) grid.Put(25, 1, GetParam().row25, MakeAttr(15, 1));
  EXPECT_EQ(RowLeftOut(grid), GetParam().leftOut);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RowLeftOutTest,
    ::testing::Values(
        LeftOutCase{"BlankStatusLine", "", "", 25},
        // A cleared status line is a blue bar of blanks: still nothing to show.
        LeftOutCase{"ClearedStatusLine", "\xB0\xB0\xB0", std::string(80, ' '), 25},
        LeftOutCase{"PanelFrameOnRow24WithoutStatus", "\xC8\xCD\xCD\xBC", "", 25},
        LeftOutCase{"StatusOverBlankRow24", "", "   Ziping C:\\LOR\\1221TXT.001", 24},
        LeftOutCase{"StatusOverShadeAndShadow", std::string(80, '\xB0'), " Press a key ", 24},
        LeftOutCase{"StatusUnderAFrameShiftsTheScreen", "\xC8\xCD\xCD\xBC", " Error ", 1},
        LeftOutCase{"StatusUnderTextShiftsTheScreen", "Total", " 3 ", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShortViewRowTest, RowsBelowTheOneLeftOutMoveUp) {
  struct Case {
    int gridRow, leftOut, shown;
  } cases[] = {
      {1, 25, 1},   {24, 25, 24}, {25, 25, 24},  // the cursor on row 25 stays on the last row
      {23, 24, 23}, {24, 24, 24}, {25, 24, 24}, {1, 1, 1}, {2, 1, 1}, {25, 1, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortViewRow(c.gridRow, c.leftOut), c.shown)
        << "row " << c.gridRow << " with row " << c.leftOut << " left out";
  }
}

}  // namespace
}  // namespace lorvant
