#include "screen/panels.h"

#include <gtest/gtest.h>

#include <string>

#include "support/grid_view.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

using testing::AllAttr;
using testing::Chars;
using testing::FillPattern;

PanelSpec Spec(int row1, int col1, int row2, int col2, int style = 1, std::string title = {}) {
  PanelSpec spec;
  spec.row1 = row1;
  spec.col1 = col1;
  spec.row2 = row2;
  spec.col2 = col2;
  spec.textFore = 0;
  spec.textBack = 7;
  spec.frameFore = 4;
  spec.frameBack = 7;
  spec.highlight = 15;
  spec.modal = true;
  spec.borderStyle = style;
  spec.title = std::move(title);
  return spec;
}

class PanelsTest : public ::testing::Test {
 protected:
  PanelsTest() {
    FillPattern(t.grid());
    before = t.grid();
    panels().PanelsInit();
    panels().MenusInit();
  }
  Panels& panels() { return t.screen.panels; }
  const Grid& grid() { return t.screen.grid; }

  testing::TestContext t;
  Grid before;
};

TEST_F(PanelsTest, SingleFrameWithInteriorInTheTextColours) {
  panels().PanelOpen(1, Spec(9, 10, 16, 70));
  const uint8_t frame = MakeAttr(4, 7);
  EXPECT_EQ(Chars(grid(), 8, 9, 63), "\xDA" + std::string(61, '\xC4') + "\xBF");
  for (int row = 9; row <= 16; ++row) {
    EXPECT_EQ(Chars(grid(), row, 9, 63), "\xB3" + std::string(61, ' ') + "\xB3");
    EXPECT_TRUE(AllAttr(grid(), row, 10, 61, MakeAttr(0, 7)));
    EXPECT_EQ(grid().At(row, 9).attr, frame);
    EXPECT_EQ(grid().At(row, 71).attr, frame);
  }
  EXPECT_EQ(Chars(grid(), 17, 9, 63), "\xC0" + std::string(61, '\xC4') + "\xD9");
  EXPECT_TRUE(AllAttr(grid(), 8, 9, 63, frame));
  EXPECT_TRUE(AllAttr(grid(), 17, 9, 63, frame));
  // Outside the frame and its shadow nothing changed.
  EXPECT_EQ(grid().At(8, 8), before.At(8, 8));
  EXPECT_EQ(grid().At(7, 40), before.At(7, 40));
  EXPECT_EQ(grid().At(8, 72), before.At(8, 72));
  EXPECT_EQ(panels().current(), 1);
  EXPECT_EQ(panels().PanelWidth(1), 61);
}

TEST_F(PanelsTest, DoubleFrame) {
  panels().PanelOpen(6, Spec(10, 10, 14, 69, 2));
  EXPECT_EQ(Chars(grid(), 9, 9, 62), "\xC9" + std::string(60, '\xCD') + "\xBB");
  EXPECT_EQ(Chars(grid(), 12, 9, 62), "\xBA" + std::string(60, ' ') + "\xBA");
  EXPECT_EQ(Chars(grid(), 15, 9, 62), "\xC8" + std::string(60, '\xCD') + "\xBC");
}

TEST_F(PanelsTest, ShadowDarkensTwoColumnsRightAndTheRowBelowKeepingCharacters) {
  panels().PanelOpen(1, Spec(9, 10, 16, 70));
  // Right of the frame (columns 72 and 73) from the frame's second row down to the row
  // below it; the frame's own first row keeps the screen beside it.
  EXPECT_EQ(grid().At(8, 72), before.At(8, 72));
  for (int row = 9; row <= 18; ++row) {
    for (int col : {72, 73}) {
      EXPECT_EQ(grid().At(row, col).ch, before.At(row, col).ch);
      EXPECT_EQ(grid().At(row, col).attr, 0x08) << row << "," << col;
    }
    EXPECT_EQ(grid().At(row, 74), before.At(row, 74));
  }
  // The row below, shifted two columns right.
  EXPECT_EQ(grid().At(18, 10), before.At(18, 10));
  EXPECT_TRUE(AllAttr(grid(), 18, 11, 63, 0x08));
  EXPECT_EQ(Chars(grid(), 18, 11, 63), Chars(before, 18, 11, 63));
  EXPECT_EQ(grid().At(19, 40), before.At(19, 40));
}

TEST_F(PanelsTest, ShadowIsClippedAtTheScreenEdges) {
  panels().PanelOpen(2, Spec(3, 2, 24, 79));  // the largest panel allowed
  EXPECT_EQ(Chars(grid(), 2, 1, 80), "\xDA" + std::string(78, '\xC4') + "\xBF");
  EXPECT_EQ(Chars(grid(), 25, 1, 80), "\xC0" + std::string(78, '\xC4') + "\xD9");
  panels().PanelClose(2);
  EXPECT_TRUE(testing::SameScreen(grid(), before));
}

TEST_F(PanelsTest, TitleIsCentredOnTheTopBorderWithABlankEachSide) {
  PanelSpec spec = Spec(10, 10, 14, 69, 2, "Status");
  spec.frameFore = 1;
  spec.frameBack = 0;
  spec.highlight = 11;
  panels().PanelOpen(6, spec);
  EXPECT_EQ(Chars(grid(), 9, 36, 8), " Status ");
  EXPECT_TRUE(AllAttr(grid(), 9, 36, 8, MakeAttr(11, 0)));
  EXPECT_EQ(Chars(grid(), 9, 35, 1), "\xCD");
  EXPECT_EQ(Chars(grid(), 9, 44, 1), "\xCD");
}

TEST_F(PanelsTest, BlankTitleLeavesTheBorderWhole) {
  panels().PanelOpen(1, Spec(5, 5, 7, 20, 1, "   "));
  EXPECT_EQ(Chars(grid(), 4, 4, 18), "\xDA" + std::string(16, '\xC4') + "\xBF");
}

TEST_F(PanelsTest, CloseRestoresTheScreenExactly) {
  panels().PanelOpen(1, Spec(9, 10, 16, 70, 1, " Error !"));
  panels().PanelPrint(1, "some text");
  panels().PanelClose(1);
  EXPECT_TRUE(testing::SameScreen(grid(), before));
  EXPECT_EQ(panels().current(), 0);
  EXPECT_FALSE(panels().IsOpen(1));
  EXPECT_EQ(panels().PanelWidth(1), 0);
}

TEST_F(PanelsTest, NestedPanelsCloseBackToEachScreenAndMakeThePreviousCurrent) {
  panels().PanelOpen(6, Spec(5, 5, 22, 75, 2));
  panels().PanelPrint(1, "under");
  const Grid withOuter = grid();
  panels().PanelOpen(7, Spec(14, 12, 19, 68, 1, " Error !"));
  EXPECT_EQ(panels().current(), 7);
  panels().PanelClose(7);
  EXPECT_TRUE(testing::SameScreen(grid(), withOuter));
  EXPECT_EQ(panels().current(), 6);
  panels().PanelPrint(1, "again");  // the outer panel's cursor went on from row 1
  EXPECT_EQ(Chars(grid(), 6, 5, 5), "again");
  panels().PanelClose(6);
  EXPECT_TRUE(testing::SameScreen(grid(), before));
}

TEST_F(PanelsTest, ReopeningAHandleClosesItFirst) {
  panels().PanelOpen(6, Spec(10, 5, 15, 75, 2));
  panels().PanelOpen(6, Spec(5, 5, 22, 75, 2));
  EXPECT_EQ(Chars(grid(), 9, 4, 1), "\xBA");  // the first frame's top row is gone
  panels().PanelClose(6);
  EXPECT_TRUE(testing::SameScreen(grid(), before));
}

TEST_F(PanelsTest, UnknownHandleAndMisplacedPanelsDoNothing) {
  panels().PanelClose(3);
  panels().PanelClose(0);
  panels().PanelClose(11);
  const PanelSpec misplaced[] = {Spec(9, 1, 16, 70), Spec(2, 10, 16, 70), Spec(9, 10, 16, 80),
                                 Spec(9, 10, 25, 70)};
  for (const PanelSpec& spec : misplaced) panels().PanelOpen(1, spec);
  panels().PanelOpen(11, Spec(9, 10, 16, 70));
  EXPECT_TRUE(testing::SameScreen(grid(), before));
  EXPECT_EQ(panels().current(), 0);
  EXPECT_FALSE(panels().IsOpen(1));
  panels().PanelPrint(1, "nowhere");  // no current panel
  EXPECT_TRUE(testing::SameScreen(grid(), before));
}

TEST_F(PanelsTest, LineModeCutsToTheRoomLeftAndGoesToTheNextRow) {
  panels().PanelOpen(1, Spec(5, 11, 7, 20));  // 10 columns, 3 rows
  panels().PanelColor(14, 0);
  panels().PanelLocate(1, 4);
  panels().PanelPrint(1, "abcdefghijkl");
  EXPECT_EQ(Chars(grid(), 5, 10, 12), "\xB3   abcdefg\xB3");
  EXPECT_TRUE(AllAttr(grid(), 5, 14, 7, MakeAttr(14, 0)));
  EXPECT_EQ(grid().At(5, 13).attr, MakeAttr(0, 7));
  panels().PanelPrint(1, "second");
  EXPECT_EQ(Chars(grid(), 6, 11, 10), "second    ");
}

TEST_F(PanelsTest, RunOnModeKeepsTheCursorAfterTheText) {
  panels().PanelOpen(1, Spec(5, 11, 7, 20));
  panels().PanelPrint(-1, "abc");
  panels().PanelPrint(-1, "defghijkXYZ");
  panels().PanelPrint(-1, "more");  // no room left on the row
  EXPECT_EQ(Chars(grid(), 5, 11, 10), "abcdefghij");
  EXPECT_EQ(Chars(grid(), 6, 11, 10), std::string(10, ' '));
  EXPECT_EQ(grid().At(5, 21).ch, 0xB3);
}

TEST_F(PanelsTest, LineModeScrollsTheInteriorPastTheLastRow) {
  PanelSpec spec = Spec(5, 11, 7, 20);
  spec.textFore = 6;
  spec.textBack = 0;
  panels().PanelOpen(6, spec);
  for (const char* line : {"one", "two", "three"}) panels().PanelPrint(1, line);
  // The interior is full and stays so until the next line comes.
  EXPECT_EQ(Chars(grid(), 7, 11, 10), "three     ");
  panels().PanelColor(14, 0);
  panels().PanelPrint(1, "four");
  panels().PanelPrint(1, "five");
  EXPECT_EQ(Chars(grid(), 5, 11, 10), "three     ");
  EXPECT_EQ(Chars(grid(), 6, 11, 10), "four      ");
  EXPECT_EQ(Chars(grid(), 7, 11, 10), "five      ");
  // The row that came in blank has the panel's text colours where nothing was printed.
  EXPECT_TRUE(AllAttr(grid(), 7, 11, 4, MakeAttr(14, 0)));
  EXPECT_TRUE(AllAttr(grid(), 7, 15, 6, MakeAttr(6, 0)));
  // The frame and what lies beside it stay.
  EXPECT_EQ(Chars(grid(), 4, 10, 12), "\xDA" + std::string(10, '\xC4') + "\xBF");
  EXPECT_EQ(Chars(grid(), 6, 10, 1), "\xB3");
  EXPECT_EQ(Chars(grid(), 6, 21, 1), "\xB3");
  EXPECT_EQ(grid().At(6, 9), before.At(6, 9));
  panels().PanelClose(6);
  EXPECT_TRUE(testing::SameScreen(grid(), before));
}

TEST_F(PanelsTest, CentredModeCentresInTheInteriorOnTheCursorRow) {
  panels().PanelOpen(1, Spec(5, 11, 8, 20));  // 10 columns, 4 rows
  panels().PanelLocate(2, 7);                 // the column does not matter
  panels().PanelPrint(4, "abc");
  EXPECT_EQ(Chars(grid(), 6, 11, 10), "   abc    ");
  panels().PanelPrint(4, "0123456789AB");  // too wide: cut at the right edge
  EXPECT_EQ(Chars(grid(), 7, 10, 12),
            "\xB3"
            "0123456789\xB3");
  panels().PanelPrint(4, "x");
  EXPECT_EQ(Chars(grid(), 8, 11, 10), "    x     ");  // on the last row, nothing scrolled
  EXPECT_EQ(Chars(grid(), 6, 11, 10), "   abc    ");
}

TEST_F(PanelsTest, BorderRowsTakeHeadingsWithoutScrolling) {
  panels().PanelOpen(6, Spec(10, 5, 15, 75, 2));
  panels().PanelLocate(0, 1);
  panels().PanelColor(14, 4);
  panels().PanelPrint(4, " Purge By User Name ");
  // 71 columns, 20 characters: 25 blanks before, starting at column 5 + 25.
  EXPECT_EQ(Chars(grid(), 9, 30, 20), " Purge By User Name ");
  EXPECT_TRUE(AllAttr(grid(), 9, 30, 20, MakeAttr(14, 4)));
  EXPECT_EQ(Chars(grid(), 9, 4, 1), "\xC9");
  EXPECT_EQ(Chars(grid(), 9, 29, 1), "\xCD");
  panels().PanelLocate(7, 1);  // the bottom border
  panels().PanelColor(15, 1);
  panels().PanelPrint(4, "notice");
  panels().PanelPrint(1, "again");  // still on the border: nothing scrolled
  EXPECT_EQ(Chars(grid(), 16, 5, 5), "again");
  EXPECT_EQ(Chars(grid(), 16, 37, 6), "notice");
  EXPECT_EQ(Chars(grid(), 10, 5, 71), std::string(71, ' '));
  panels().PanelColor(15, 0);
  panels().PanelLocate(1, 1);
  panels().PanelPrint(1, "first");
  EXPECT_EQ(Chars(grid(), 10, 5, 5), "first");
}

TEST_F(PanelsTest, SeparatorCrossesTheFrameInTheBorderStyle) {
  PanelSpec spec = Spec(9, 10, 16, 70);
  panels().PanelOpen(1, spec);
  panels().PanelSeparator(7);
  EXPECT_EQ(Chars(grid(), 15, 9, 63), "\xC3" + std::string(61, '\xC4') + "\xB4");
  EXPECT_TRUE(AllAttr(grid(), 15, 9, 63, MakeAttr(4, 7)));
  panels().PanelOpen(2, Spec(3, 3, 6, 30, 2));
  panels().PanelSeparator(2);
  EXPECT_EQ(Chars(grid(), 4, 2, 30), "\xCC" + std::string(28, '\xCD') + "\xB9");
}

TEST_F(PanelsTest, PanelsInitForgetsEveryPanel) {
  panels().PanelOpen(1, Spec(9, 10, 16, 70));
  panels().PanelOpen(6, Spec(5, 5, 22, 75));
  panels().PanelsInit();
  EXPECT_EQ(panels().current(), 0);
  EXPECT_FALSE(panels().IsOpen(1));
  EXPECT_FALSE(panels().IsOpen(6));
}

TEST_F(PanelsTest, PointerPollAsksTheBackend) {
  t.backend.mouse.push_back(PointerState{3, 4, true, false});
  panels().PointerShow();
  EXPECT_TRUE(panels().pointerShown());
  const PointerState state = panels().PointerPoll();
  EXPECT_TRUE(state.left);
  EXPECT_FALSE(state.right);
  EXPECT_TRUE(panels().PointerPoll().left);  // the last state stays
  panels().PointerHide();
  EXPECT_FALSE(panels().pointerShown());
}

}  // namespace
}  // namespace lorvant
