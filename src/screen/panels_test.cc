/*
 * Drives the panel toolkit against a real grid and compares what is on the screen. Each test gets
 * a fresh context through the fixture, opens panels built from one small spec, and reads the
 * result as a picture in UTF-8 (ScreenText) or as attribute hex pairs (Attrs). Where a panel must
 * leave no trace, the test fills the screen first, copies the grid and compares afterwards. Panel
 * rows and columns are relative to the interior, so panel (1, 1) of the small spec is screen (4,
 * 5).
 */
#include "screen/panels.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_text.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

using testing::Attrs;
using testing::FillPattern;
using testing::ScreenText;

// Interior rows 4 to 6, columns 5 to 14: frame rows 3 and 7, columns 4 and 15.
PanelSpec Small(int style = 1, std::string title = "") {
  // Three rows of ten columns. The colours give the attributes expected below: text 0x70, frame
  // 0x74, title 0x7F. Designated initializers must follow the order of the members in PanelSpec;
  // members left out keep their defaults.
  return PanelSpec{.row1 = 4,
                   .col1 = 5,
                   .row2 = 6,
                   .col2 = 14,
                   .textFore = 0,
                   .textBack = 7,
                   .frameFore = 4,
                   .frameBack = 7,
                   .highlight = 15,
                   .modal = true,
                   .borderStyle = style,
                   .title = std::move(title)};
}

// The accessors return references into t_, so a test that needs the earlier screen must copy the
// grid by value.
class PanelsTest : public ::testing::Test {
 protected:
  // Prints without ending the line, because a line end on row 25 would scroll the screen.
  void FillDots() {
    for (int row = 1; row <= kScreenRows; ++row) {
      grid().Locate(row, 1);
      grid().Print(std::string(80, '.'), false);
    }
  }
  Grid& grid() { return t_.grid(); }
  Panels& panels() { return t_.screen.panels; }
  // The interior rows of the small panel as text.
  std::string Interior() { return ScreenText(grid(), 4, 6, 5, 14); }

  testing::TestContext t_;
};

TEST_F(PanelsTest, SingleLineFrameWithTitleOverBlankInterior) {
  FillDots();
  panels().PanelOpen(1, Small(1, "Hi"));
  // The shadow falls on the dots right of and below the frame, yet they still show, as it changes
  // attributes and not characters.
  EXPECT_EQ(
      "..................\n"
      "..┌─── Hi ───┐....\n"
      "..│          │....\n"
      "..│          │....\n"
      "..│          │....\n"
      "..└──────────┘....\n"
      "..................\n"
      "..................\n",
      ScreenText(grid(), 2, 9, 2, 19));
  EXPECT_EQ("74747474", Attrs(grid(), 3, 4, 4));  // frame: red on light grey
  // " Hi " takes 4 of 10 columns, so it starts at panel column 1 + 6 / 2 = 4, which is screen
  // column 8.
  EXPECT_EQ("7F7F7F7F", Attrs(grid(), 3, 8, 4));  // title: highlight on the frame's back
  EXPECT_EQ("70707070", Attrs(grid(), 5, 5, 4));  // interior: text colours
  EXPECT_EQ(1, panels().current());
  EXPECT_TRUE(panels().IsOpen(1));
  EXPECT_EQ(10, panels().PanelWidth(1));
}

TEST_F(PanelsTest, DoubleLineFrameCentresAnOddTitleWithTheSpareBlankRight) {
  FillDots();
  panels().PanelOpen(2, Small(2, "Odd"));
  // " Odd " leaves 5 columns: 5 / 2 = 2 border characters stay on the left and 3 on the right.
  EXPECT_EQ(
      "╔══ Odd ═══╗\n"
      "║          ║\n"
      "║          ║\n"
      "║          ║\n"
      "╚══════════╝\n",
      ScreenText(grid(), 3, 7, 4, 15));
}

TEST_F(PanelsTest, BlankTitleLeavesTheTopBorderWhole) {
  // The title is trimmed before the test for empty; otherwise its blanks would cut a gap in the
  // border.
  panels().PanelOpen(1, Small(1, "   "));
  EXPECT_EQ("┌──────────┐\n", ScreenText(grid(), 3, 3, 4, 15));
}

TEST_F(PanelsTest, ShadowDarkensTwoColumnsRightAndTheRowBelowKeepingTheCharacters) {
  FillPattern(grid());
  // A Grid holds its cells by value, so this copy stays as it is while the panel draws.
  Grid before = grid();
  panels().PanelOpen(1, Small());
  // Right of the frame (columns 16 and 17) from the frame's second row to the row below it.
  for (int row = 4; row <= 8; ++row) {
    EXPECT_EQ("0808", Attrs(grid(), row, 16, 2)) << "row " << row;
    EXPECT_EQ(before.RowText(row).substr(15, 2), grid().RowText(row).substr(15, 2));
  }
  // The row below the frame from its third column on.
  EXPECT_EQ("080808080808080808080808", Attrs(grid(), 8, 6, 12));
  EXPECT_EQ(before.RowText(8), grid().RowText(8));
  // Left of the shadow's start and above its top, the screen is untouched.
  EXPECT_EQ("1E1E", Attrs(grid(), 8, 4, 2));
  // The frame's top row casts no shadow; it starts one row further down.
  EXPECT_EQ("1E1E", Attrs(grid(), 3, 16, 2));
  EXPECT_EQ("1E", Attrs(grid(), 9, 16, 1));
}

TEST_F(PanelsTest, CloseRestoresTheScreenExactlyAndIgnoresUnknownHandles) {
  FillPattern(grid());
  Grid before = grid();
  panels().PanelOpen(3, Small(2, "Title"));
  // Changes the interior and the frame, so that the close has more to undo than the opening drew.
  // The saved area is rows 3 to 8 and columns 4 to 17, 84 cells.
  panels().PanelPrint(1, "some text");
  panels().PanelSeparator(2);
  panels().PanelClose(3);
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(before.RowText(row), grid().RowText(row)) << "row " << row;
    EXPECT_EQ(Attrs(before, row, 1, 80), Attrs(grid(), row, 1, 80)) << "row " << row;
  }
  EXPECT_FALSE(panels().IsOpen(3));
  EXPECT_EQ(0, panels().current());
  EXPECT_EQ(0, panels().PanelWidth(3));
  Grid closed = grid();
  // Closing a closed handle does nothing. The range check for 0 and 11 comes before the slot is
  // looked up, as the array ends at index 10.
  panels().PanelClose(3);
  panels().PanelClose(0);
  panels().PanelClose(11);
  EXPECT_EQ(closed.RowText(5), grid().RowText(5));
}

TEST_F(PanelsTest, NestedPanelsCloseBackToThePreviousOne) {
  FillPattern(grid());
  Grid before = grid();
  panels().PanelOpen(1, Small());
  Grid withOne = grid();
  PanelSpec upper = Small(2, "Top");
  // The frame covers rows 4 to 10 and columns 7 to 31, overlapping panel 1. The cells saved under
  // panel 6 thus include part of panel 1, and closing in reverse order brings both layers back.
  upper.row1 = 5, upper.row2 = 9, upper.col1 = 8, upper.col2 = 30;
  panels().PanelOpen(6, upper);
  EXPECT_EQ(6, panels().current());
  panels().PanelClose(6);
  EXPECT_EQ(1, panels().current());
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(Attrs(withOne, row, 1, 80), Attrs(grid(), row, 1, 80)) << "row " << row;
    EXPECT_EQ(withOne.RowText(row), grid().RowText(row)) << "row " << row;
  }
  // Prints go to panel 1 again.
  panels().PanelPrint(1, "back");
  // Panel 1 kept its own cursor while panel 6 was current, so the text lands on its first row.
  EXPECT_EQ("back      \n", ScreenText(grid(), 4, 4, 5, 14));
  panels().PanelClose(1);
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(before.RowText(row), grid().RowText(row)) << "row " << row;
  }
}

TEST_F(PanelsTest, ClosingALowerPanelFirstLeavesTheUpperOneCurrent) {
  panels().PanelOpen(1, Small());
  PanelSpec upper = Small();
  // Rows 12 to 14 keep this panel and its saved area clear of panel 1, so the test is about the
  // order of handles alone.
  upper.row1 = 12, upper.row2 = 14;
  panels().PanelOpen(2, upper);
  // Panel 2 would fall back to panel 1. Closing panel 1 hands its own fallback, 0, on to panel 2,
  // which therefore never returns to a closed handle.
  panels().PanelClose(1);
  EXPECT_EQ(2, panels().current());
  panels().PanelClose(2);
  EXPECT_EQ(0, panels().current());
}

TEST_F(PanelsTest, OpeningAnOpenHandleClosesItFirst) {
  FillPattern(grid());
  Grid before = grid();
  panels().PanelOpen(6, Small());
  PanelSpec moved = Small();
  moved.row1 = 14, moved.row2 = 16;
  // The old panel is closed before the cells under the new one are saved. In the other order, the
  // new save could hold remains of the old panel.
  panels().PanelOpen(6, moved);
  // The first place is back as it was; only the new place carries a panel.
  for (int row = 3; row <= 8; ++row) {
    EXPECT_EQ(before.RowText(row), grid().RowText(row)) << "row " << row;
    EXPECT_EQ(Attrs(before, row, 1, 80), Attrs(grid(), row, 1, 80)) << "row " << row;
  }
  EXPECT_EQ("┌──────────┐\n", ScreenText(grid(), 13, 13, 4, 15));
  panels().PanelClose(6);
  // The fallback is also taken after that close, so it is 0 and not handle 6 itself.
  EXPECT_EQ(0, panels().current());
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(before.RowText(row), grid().RowText(row)) << "row " << row;
  }
}

TEST_F(PanelsTest, NothingHappensForAPanelOutsideTheGuard) {
  struct Case {
    int handle, row1, col1, row2, col2;
  };
  // Each case breaks a single rule, so a guard that lost one condition would let that case
  // through. The last two have a valid area and a bad handle.
  const Case cases[] = {
      {1, 3, 1, 10, 20},  // col1 < 2
      {1, 2, 5, 10, 20},  // row1 < 3
      {1, 3, 5, 10, 80},  // col2 > 79
      {1, 3, 5, 25, 20},  // row2 > 24
      {1, 8, 5, 6, 20},   // rows the wrong way round
      {1, 3, 20, 10, 5},  // columns the wrong way round
      {0, 5, 5, 10, 20},  // handles are 1 to 10
      {11, 5, 5, 10, 20},
  };
  FillPattern(grid());
  Grid before = grid();
  for (const Case& c : cases) {
    PanelSpec spec = Small();
    spec.row1 = c.row1, spec.col1 = c.col1, spec.row2 = c.row2, spec.col2 = c.col2;
    panels().PanelOpen(c.handle, spec);
    EXPECT_EQ(0, panels().current()) << c.row1 << "," << c.col1 << "," << c.row2 << "," << c.col2;
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(before.RowText(row), grid().RowText(row)) << "row " << row;
    EXPECT_EQ(Attrs(before, row, 1, 80), Attrs(grid(), row, 1, 80)) << "row " << row;
  }
}

TEST_F(PanelsTest, AnOutOfGuardReopenLeavesTheOpenPanelAlone) {
  panels().PanelOpen(1, Small());
  PanelSpec bad = Small();
  bad.col2 = 80;
  // The guard runs before the close of an open handle, so a refused spec costs nothing: the panel
  // is neither closed nor redrawn.
  panels().PanelOpen(1, bad);
  EXPECT_TRUE(panels().IsOpen(1));
  EXPECT_EQ("┌──────────┐\n", ScreenText(grid(), 3, 3, 4, 15));
}

TEST_F(PanelsTest, APanelAtTheGuardsEdgeFillsTheScreenAndClipsItsShadow) {
  FillPattern(grid());
  Grid before = grid();
  PanelSpec whole = Small();
  // The frame takes rows 2 to 25 and columns 1 to 80. The shadow would need row 26 and columns 81
  // and 82, where Grid::At throws, so both the drawing and the saved area must stop at the edge.
  whole.row1 = 3, whole.col1 = 2, whole.row2 = 24, whole.col2 = 79;
  panels().PanelOpen(1, whole);
  // A box-drawing character is three bytes in UTF-8; substr drops the line break after it.
  EXPECT_EQ("┌", ScreenText(grid(), 2, 2, 1, 1).substr(0, 3));
  EXPECT_EQ("┘", ScreenText(grid(), 25, 25, 80, 80).substr(0, 3));
  EXPECT_EQ(before.RowText(1), grid().RowText(1));
  panels().PanelClose(1);
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(Attrs(before, row, 1, 80), Attrs(grid(), row, 1, 80)) << "row " << row;
  }
}

TEST_F(PanelsTest, LineModeCutsToTheRoomLeftAndMovesToTheNextRow) {
  panels().PanelOpen(1, Small());
  panels().PanelLocate(1, 4);
  panels().PanelColor(14, 1);
  // From column 4 of 10 there is room for 10 - 4 + 1 = 7 characters, so "hijk" is lost.
  panels().PanelPrint(1, "abcdefghijk");
  panels().PanelPrint(1, "next");
  EXPECT_EQ(
      "   abcdefg\n"
      "next      \n"
      "          \n",
      Interior());
  // Columns 1 to 3 before the text keep 0x70; the print colours its own cells only, with 14 on 1 =
  // 0x1E.
  EXPECT_EQ("7070701E", Attrs(grid(), 4, 5, 4));
  EXPECT_EQ("74", Attrs(grid(), 4, 15, 1));  // the frame is never written by the text
}

TEST_F(PanelsTest, RunOnModeLeavesTheCursorAfterTheText) {
  panels().PanelOpen(1, Small());
  panels().PanelLocate(2, 2);
  panels().PanelPrint(-1, "ab");
  panels().PanelPrint(-1, "cd");
  // The cursor stands at column 6 after "ab" and "cd", so "efghi" is written and the cursor goes
  // to 11, one past the interior.
  panels().PanelPrint(-1, "efghijk");  // the room left is five columns
  // At column 11 the room is 10 - 11 + 1 = 0, so the text is cut to nothing and the border stays
  // whole.
  panels().PanelPrint(-1, "lost");
  EXPECT_EQ(
      "          \n"
      " abcdefghi\n"
      "          \n",
      Interior());
}

TEST_F(PanelsTest, CentredModeCentresOnTheRowWritesOnlyItsTextAndMovesOn) {
  panels().PanelOpen(1, Small());
  panels().PanelLocate(1, 1);
  panels().PanelPrint(1, "##########");
  panels().PanelLocate(1, 7);  // the column does not matter
  // 10 - 3 = 7 spare columns, 7 / 2 = 3 on the left: the text covers columns 4 to 6 and the marks
  // around it remain.
  panels().PanelPrint(4, "abc");
  // Longer than the row, so it starts at column 1 and loses its end; a centred text is not cut on
  // both sides.
  panels().PanelPrint(4, "much too long text");
  EXPECT_EQ(
      "###abc####\n"
      "much too l\n"
      "          \n",
      Interior());
}

TEST_F(PanelsTest, CentredPrintsOnTheBordersStandOnTheFrame) {
  panels().PanelOpen(1, Small(2));
  panels().PanelLocate(0, 1);
  panels().PanelColor(14, 4);
  panels().PanelPrint(4, " Top ");
  panels().PanelPrint(1, "first row");  // a border print moves on to row 1
  // Row 4 is the height of 3 plus 1, the bottom border.
  panels().PanelLocate(4, 1);
  panels().PanelColor(15, 1);
  panels().PanelPrint(4, " Bottom ");
  EXPECT_EQ(
      "╔══ Top ═══╗\n"
      "║first row ║\n"
      "║          ║\n"
      "║          ║\n"
      "╚═ Bottom ═╝\n",
      ScreenText(grid(), 3, 7, 4, 15));
  EXPECT_EQ("74", Attrs(grid(), 3, 4, 1));  // the corners keep the frame colours
  EXPECT_EQ("4E4E4E4E4E", Attrs(grid(), 3, 7, 5));
  // " Bottom " leaves 2 columns, one on each side, so the border cells beside it keep 0x74.
  EXPECT_EQ("741F1F1F1F1F1F1F1F74", Attrs(grid(), 7, 5, 10));
}

TEST_F(PanelsTest, LinesPastTheLastRowScrollTheInteriorOnly) {
  FillPattern(grid());
  Grid before = grid();
  panels().PanelOpen(1, Small());
  for (int n = 1; n <= 5; ++n) {
    // Only the fifth line is yellow, which tells the colour of a print from that of the blanked
    // row.
    panels().PanelColor(n == 5 ? 14 : 0, 7);
    panels().PanelPrint(1, "line " + std::to_string(n));
  }
  EXPECT_EQ(
      "┌──────────┐\n"
      "│line 3    │\n"
      "│line 4    │\n"
      "│line 5    │\n"
      "└──────────┘\n",
      ScreenText(grid(), 3, 7, 4, 15));
  EXPECT_EQ("7E7E7E7E7E7E7070", Attrs(grid(), 6, 5, 8));
  EXPECT_EQ(before.RowText(2), grid().RowText(2));
  EXPECT_EQ(before.RowText(8), grid().RowText(8));
  // Columns 1 to 3 lie left of the frame and columns 18 on lie right of the shadow.
  EXPECT_EQ(before.RowText(5).substr(0, 3), grid().RowText(5).substr(0, 3));
  EXPECT_EQ(before.RowText(5).substr(17), grid().RowText(5).substr(17));
}

TEST_F(PanelsTest, ANoticeCentredOnTheLastRowStaysWhole) {
  panels().PanelOpen(1, Small());
  panels().PanelLocate(1, 1);
  panels().PanelPrint(4, "first");
  // A separator does not move the panel's cursor, so the row for the next print is set explicitly.
  panels().PanelSeparator(2);
  panels().PanelLocate(3, 5);
  panels().PanelPrint(4, "last");
  EXPECT_EQ(
      "┌──────────┐\n"
      "│  first   │\n"
      "├──────────┤\n"
      "│   last   │\n"
      "└──────────┘\n",
      ScreenText(grid(), 3, 7, 4, 15));
  // Only a further print scrolls.
  panels().PanelPrint(1, "more");
  // The separator line moves up with the text. The scroll covers the interior columns alone, so
  // the tees on the side borders would stay behind on their row.
  EXPECT_EQ(
      "──────────\n"
      "   last   \n"
      "more      \n",
      Interior());
}

TEST_F(PanelsTest, ABottomBorderPrintNeverScrolls) {
  panels().PanelOpen(1, Small());
  panels().PanelLocate(1, 1);
  panels().PanelPrint(1, "kept");
  panels().PanelLocate(4, 1);
  panels().PanelPrint(4, "end");
  // "again" covers border columns 1 to 5. "end" stood in columns 4 to 6, so its "d" is still seen.
  panels().PanelPrint(1, "again");  // the cursor stayed on the border
  EXPECT_EQ(
      "│kept      │\n"
      "│          │\n"
      "│          │\n"
      "└againd────┘\n",
      ScreenText(grid(), 4, 7, 4, 15));
}

TEST_F(PanelsTest, LocateKeepsTheCursorWithinTheFrameRows) {
  panels().PanelOpen(1, Small());
  // Row -3 becomes 0, the top border.
  panels().PanelLocate(-3, 1);
  panels().PanelPrint(-1, "up");
  // The row becomes 4 and the column 11, where no room is left; neither the border nor the corner
  // is touched.
  panels().PanelLocate(99, 99);
  panels().PanelPrint(-1, "lost");
  // Column 0 would be the side border; it is raised to 1.
  panels().PanelLocate(2, 0);
  panels().PanelPrint(-1, "x");
  EXPECT_EQ("┌up────────┐\n", ScreenText(grid(), 3, 3, 4, 15));
  EXPECT_EQ("└──────────┘\n", ScreenText(grid(), 7, 7, 4, 15));
  EXPECT_EQ("│x         │\n", ScreenText(grid(), 5, 5, 4, 15));
}

TEST_F(PanelsTest, SeparatorRunsAcrossTheFrameInTheFrameColoursAndStyle) {
  panels().PanelOpen(1, Small(1));
  panels().PanelColor(14, 1);
  panels().PanelSeparator(2);
  EXPECT_EQ("├──────────┤\n", ScreenText(grid(), 5, 5, 4, 15));
  // Twelve cells of 0x74, both tees included: the colours set with PanelColor play no part.
  EXPECT_EQ("747474747474747474747474", Attrs(grid(), 5, 4, 12));
  panels().PanelOpen(2, Small(2));
  // Panel 2 lies on the same place and is current, so the line goes to its row 3, screen row 6, in
  // its own double style.
  panels().PanelSeparator(3);
  EXPECT_EQ("╠══════════╣\n", ScreenText(grid(), 6, 6, 4, 15));
}

TEST_F(PanelsTest, WidthIsTheInteriorOfAnOpenPanel) {
  EXPECT_EQ(0, panels().PanelWidth(6));
  PanelSpec status = Small();
  // The width counts both ends: 69 - 10 + 1 = 60.
  status.row1 = 10, status.col1 = 10, status.row2 = 14, status.col2 = 69;
  panels().PanelOpen(6, status);
  EXPECT_EQ(60, panels().PanelWidth(6));
  EXPECT_EQ(0, panels().PanelWidth(1));
  EXPECT_EQ(0, panels().PanelWidth(0));
  EXPECT_EQ(0, panels().PanelWidth(11));
}

TEST_F(PanelsTest, WithoutACurrentPanelPrintsDrawNothing) {
  FillPattern(grid());
  Grid before = grid();
  // With current at 0 these four calls return early, and no colour or position is kept for a panel
  // opened later.
  panels().PanelLocate(1, 1);
  panels().PanelColor(15, 4);
  panels().PanelPrint(1, "nowhere");
  panels().PanelSeparator(1);
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(before.RowText(row), grid().RowText(row));
  }
}

TEST_F(PanelsTest, PanelsInitFreesEverySlotAndLeavesTheScreen) {
  panels().PanelOpen(1, Small());
  panels().PanelOpen(2, Small());
  Grid drawn = grid();
  // Drops the saved cells along with the slots and draws nothing, so the panels' picture stays on
  // the screen and can no longer be undone by a close.
  panels().PanelsInit();
  EXPECT_EQ(0, panels().current());
  EXPECT_FALSE(panels().IsOpen(1));
  EXPECT_FALSE(panels().IsOpen(2));
  EXPECT_EQ(drawn.RowText(3), grid().RowText(3));
  panels().PanelClose(1);  // nothing left to restore
  EXPECT_EQ(drawn.RowText(3), grid().RowText(3));
}

TEST_F(PanelsTest, PointerPollAsksTheMouseAndShowHideKeepTheirState) {
  // Queues one mouse state in the test backend; PointerPoll passes the backend's answer on
  // unchanged.
  t_.backend.mouse.push_back(PointerState{.row = 3, .col = 4, .left = true, .right = false});
  PointerState state = panels().PointerPoll();
  EXPECT_EQ(3, state.row);
  EXPECT_EQ(4, state.col);
  EXPECT_TRUE(state.left);
  EXPECT_FALSE(state.right);
  // Showing and hiding set a flag that the toolkit keeps; polling does not depend on it.
  panels().PointerShow();
  EXPECT_TRUE(panels().pointerShown());
  panels().PointerHide();
  EXPECT_FALSE(panels().pointerShown());
  panels().PointerShow();
  // MenusInit resets the pointer to hidden, whatever it was before.
  panels().MenusInit();
  EXPECT_FALSE(panels().pointerShown());
}

}  // namespace
}  // namespace lorvant
