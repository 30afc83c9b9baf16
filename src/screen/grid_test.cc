#include "screen/grid.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvant {
namespace {

TEST(GridTest, PrintWritesInTheCurrentColoursAndEndsTheLine) {
  Grid grid;
  grid.Color(14, 4);
  grid.Locate(3, 5);
  grid.Print("abc", false);
  EXPECT_EQ(grid.row(), 3);
  EXPECT_EQ(grid.col(), 8);
  grid.Print("d", true);
  EXPECT_EQ(grid.RowText(3).substr(4, 4), "abcd");
  EXPECT_EQ(grid.At(3, 5).attr, MakeAttr(14, 4));
  EXPECT_EQ(grid.At(3, 9).attr, 0x07);
  EXPECT_EQ(grid.row(), 4);
  EXPECT_EQ(grid.col(), 1);
}

TEST(GridTest, AttributesCarryBlinkForForegroundsFrom16) {
  EXPECT_EQ(MakeAttr(15, 1), 0x1F);
  EXPECT_EQ(MakeAttr(16 + 12, 0), 0x8C);
  EXPECT_TRUE(AttrBlink(MakeAttr(16 + 12, 0)));
  EXPECT_EQ(AttrFore(MakeAttr(16 + 12, 7)), 12);
  EXPECT_EQ(AttrBack(MakeAttr(16 + 12, 7)), 7);
}

TEST(GridTest, LongTextWrapsAtColumn80) {
  Grid grid;
  grid.Locate(2, 78);
  grid.Print("12345", false);
  EXPECT_EQ(grid.RowText(2).substr(77), "123");
  EXPECT_EQ(grid.RowText(3).substr(0, 3), "45 ");
  EXPECT_EQ(grid.row(), 3);
  EXPECT_EQ(grid.col(), 3);
}

TEST(GridTest, FullLastRowWithoutEndingTheLineDoesNotScroll) {
  Grid grid;
  grid.Locate(1, 1);
  grid.Print("top", false);
  grid.Locate(25, 1);
  grid.Print(std::string(80, 'x'), false);
  EXPECT_EQ(grid.RowText(1).substr(0, 3), "top");
  EXPECT_EQ(grid.RowText(25), std::string(80, 'x'));
}

TEST(GridTest, EndingTheLastRowScrollsTheScreenUp) {
  Grid grid;
  grid.Locate(1, 1);
  grid.Print("first", true);
  grid.Print("second", false);
  grid.Color(7, 1);
  grid.Locate(25, 1);
  grid.Print("bottom", true);
  EXPECT_EQ(grid.RowText(1).substr(0, 6), "second");
  EXPECT_EQ(grid.RowText(24).substr(0, 6), "bottom");
  EXPECT_EQ(grid.RowText(25), std::string(80, ' '));
  EXPECT_EQ(grid.At(25, 1).attr, MakeAttr(7, 1));
  EXPECT_EQ(grid.row(), 25);
  EXPECT_EQ(grid.col(), 1);
}

TEST(GridTest, ExactlyEightyColumnsThenEndLineAdvancesOneRow) {
  Grid grid;
  grid.Locate(5, 1);
  grid.Print(std::string(80, 'y'), true);
  EXPECT_EQ(grid.row(), 6);
  EXPECT_EQ(grid.RowText(6), std::string(80, ' '));
}

TEST(GridTest, ClearFillsWithTheCurrentColoursAndHomesTheCursor) {
  Grid grid;
  grid.Locate(10, 10);
  grid.Print("junk", false);
  grid.Color(15, 0);
  grid.Clear();
  for (int row = 1; row <= kScreenRows; ++row) {
    ASSERT_EQ(grid.RowText(row), std::string(80, ' '));
    ASSERT_EQ(grid.At(row, 80).attr, MakeAttr(15, 0));
  }
  EXPECT_EQ(grid.row(), 1);
  EXPECT_EQ(grid.col(), 1);
}

TEST(GridTest, GenerationMovesOnWithEveryChangeIncludingARestoredPage) {
  Grid grid;
  Grid saved = grid;
  const uint64_t before = grid.generation();
  grid.Print("x", false);
  const uint64_t printed = grid.generation();
  EXPECT_GT(printed, before);
  grid.At(4, 4).ch = 'z';
  EXPECT_GT(grid.generation(), printed);
  const uint64_t written = grid.generation();
  grid = saved;  // the page taken back is older than what was shown
  EXPECT_GT(grid.generation(), written);
  EXPECT_EQ(grid.At(1, 1).ch, ' ');
}

TEST(Cp437Test, MapsControlGlyphsLettersBoxesAndShades) {
  struct Case {
    uint8_t ch;
    char32_t code;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0F, U'\u263C'}, {0x1F, U'\u25BC'},
      {'A', U'A'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
      {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xD5, U'\u2552'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'},
      {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.ch), c.code) << "byte " << int{c.ch};
  }
}

}  // namespace
}  // namespace lorvant
