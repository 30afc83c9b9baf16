/*
 * Pins down the cell grid through its public calls, then the mapping from CP437 bytes to Unicode.
 * Each Grid test builds its own grid, writes to it and reads the result back in two forms: RowText
 * gives the characters as CP437 bytes, Attrs gives two hex digits per cell. Screen columns count
 * from 1 but string indexes from 0, so column 10 is substr(9). The cases around column 80 and row
 * 25 matter most, because wrap and scroll there are put off until another character comes.
 */
#include "screen/grid.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "support/screen_text.h"

namespace lorvant {
namespace {

using testing::Attrs;
using testing::Utf8;

TEST(GridTest, StartsBlankLightGreyOnBlackWithTheCursorHome) {
  Grid grid;
  EXPECT_EQ(std::string(80, ' '), grid.RowText(1));
  EXPECT_EQ(std::string(80, ' '), grid.RowText(25));
  EXPECT_EQ(0x07, grid.At(13, 40).attr);
  EXPECT_EQ(1, grid.row());
  EXPECT_EQ(1, grid.col());
}

TEST(GridTest, AttributesHoldForegroundBackgroundAndBlink) {
  EXPECT_EQ(0x1F, MakeAttr(15, 1));
  EXPECT_EQ(0x47, MakeAttr(7, 4));
  // 14 + 16 = 30: the low four bits give 14 (0x0E), and 30 >= 16 adds 0x80.
  EXPECT_EQ(0x8E, MakeAttr(14 + 16, 0));  // a foreground of colour + 16 blinks
  // The background is masked with 7, so 15 becomes 7 and cannot spill into the blink bit.
  EXPECT_EQ(0x70, MakeAttr(0, 15));       // eight backgrounds only
  uint8_t attr = MakeAttr(12 + 16, 3);
  EXPECT_EQ(12, AttrFore(attr));
  EXPECT_EQ(3, AttrBack(attr));
  EXPECT_TRUE(AttrBlink(attr));
}

TEST(GridTest, PrintWritesAtTheCursorInTheCurrentColours) {
  Grid grid;
  grid.Color(14, 4);
  grid.Locate(3, 10);
  grid.Print("abc", false);
  EXPECT_EQ("abc", grid.RowText(3).substr(9, 3));
  // Yellow on red is 14 | 4 << 4 = 0x4E. The fourth cell, column 13, was not printed and keeps the
  // starting 0x07.
  EXPECT_EQ("4E4E4E07", Attrs(grid, 3, 10, 4));
  EXPECT_EQ(3, grid.row());
  EXPECT_EQ(13, grid.col());
  grid.Print("de", true);
  EXPECT_EQ("abcde", grid.RowText(3).substr(9, 5));
  EXPECT_EQ(4, grid.row());
  EXPECT_EQ(1, grid.col());
}

TEST(GridTest, PrintWrapsAtColumn80) {
  Grid grid;
  grid.Locate(1, 78);
  // Columns 78 to 80 take "123"; "45" lands in columns 1 and 2 of row 2, which leaves the cursor
  // at column 3.
  grid.Print("12345", false);
  EXPECT_EQ("123", grid.RowText(1).substr(77));
  EXPECT_EQ("45 ", grid.RowText(2).substr(0, 3));
  EXPECT_EQ(2, grid.row());
  EXPECT_EQ(3, grid.col());
}

TEST(GridTest, AFullLastRowPrintedWithoutEndingTheLineDoesNotScroll) {
  Grid grid;
  grid.Locate(24, 1);
  // A marker on the row above: it would move to row 23 if the full last row scrolled too early.
  grid.Print("row 24", false);
  grid.Locate(25, 1);
  grid.Print(std::string(80, 'x'), false);
  EXPECT_EQ(std::string(80, 'x'), grid.RowText(25));
  EXPECT_EQ("row 24", grid.RowText(24).substr(0, 6));
  EXPECT_EQ(25, grid.row());
  // The cursor still reports column 80; that a wrap is due is kept apart from the position.
  EXPECT_EQ(80, grid.col());
  // Only the next character wraps, and then the screen scrolls.
  grid.Color(15, 1);
  // The waiting wrap is carried out first and scrolls the screen, then "y" goes to column 1 of the
  // fresh row 25.
  grid.Print("y", false);
  EXPECT_EQ("row 24", grid.RowText(23).substr(0, 6));
  EXPECT_EQ(std::string(80, 'x'), grid.RowText(24));
  EXPECT_EQ("y" + std::string(79, ' '), grid.RowText(25));
  EXPECT_EQ("1F1F", Attrs(grid, 25, 79, 2));  // the new row takes the current colours
}

TEST(GridTest, EndingTheLastRowScrollsTheScreenUpOneRow) {
  Grid grid;
  for (int row = 1; row <= 25; ++row) {
    grid.Locate(row, 1);
    grid.Print("line " + std::to_string(row), false);
  }
  grid.Locate(25, 1);
  // Even an empty text ends the line, and from row 25 that means a scroll.
  grid.Print("", true);
  EXPECT_EQ("line 2", grid.RowText(1).substr(0, 6));
  EXPECT_EQ("line 25", grid.RowText(24).substr(0, 7));
  EXPECT_EQ(std::string(80, ' '), grid.RowText(25));
  EXPECT_EQ(25, grid.row());
  EXPECT_EQ(1, grid.col());
}

TEST(GridTest, EightyCharactersWithALineEndMoveDownOneRowOnly) {
  Grid grid;
  grid.Locate(5, 1);
  // The wrap due after column 80 and the line end count as one step: the cursor goes from row 5 to
  // 6, not 7.
  grid.Print(std::string(80, 'z'), true);
  EXPECT_EQ(6, grid.row());
  EXPECT_EQ(1, grid.col());
  EXPECT_EQ(std::string(80, ' '), grid.RowText(6));
}

TEST(GridTest, ClearBlanksTheScreenInTheCurrentColoursAndHomesTheCursor) {
  Grid grid;
  grid.Locate(10, 10);
  grid.Print("something", false);
  grid.Color(15, 0);
  grid.Clear();
  EXPECT_EQ(std::string(80, ' '), grid.RowText(10));
  // The very last cell carries 0x0F, so clearing sets attributes as well as characters.
  EXPECT_EQ("0F", Attrs(grid, 25, 80, 1));
  EXPECT_EQ(1, grid.row());
  EXPECT_EQ(1, grid.col());
}

TEST(GridTest, LocateKeepsTheCursorOnTheScreen) {
  Grid grid;
  grid.Locate(0, 0);
  EXPECT_EQ(1, grid.row());
  EXPECT_EQ(1, grid.col());
  grid.Locate(26, 81);
  EXPECT_EQ(25, grid.row());
  EXPECT_EQ(80, grid.col());
  // Locate clamps a bad position, but At throws for it. The next line uses as_const to reach the
  // read-only overload too.
  EXPECT_THROW(grid.At(26, 1), std::out_of_range);
  EXPECT_THROW(std::as_const(grid).At(1, 0), std::out_of_range);
}

TEST(GridTest, PutWritesInItsOwnColoursCutAtTheEdgeAndLeavesTheCursor) {
  Grid grid;
  grid.Locate(7, 7);
  // Columns 77 to 80 hold four characters; "ef" is dropped, not wrapped to row 4.
  grid.Put(3, 77, "abcdef", 0x4E);
  EXPECT_EQ("abcd", grid.RowText(3).substr(76));
  EXPECT_EQ(std::string(80, ' '), grid.RowText(4));
  EXPECT_EQ("4E4E4E4E", Attrs(grid, 3, 77, 4));
  EXPECT_EQ(7, grid.row());
  EXPECT_EQ(7, grid.col());
  EXPECT_EQ(0x07, grid.attr());
}

TEST(GridTest, ScrollUpMovesOnlyTheWindow) {
  Grid grid;
  for (int row = 1; row <= 5; ++row) {
    grid.Locate(row, 1);
    grid.Print(std::string(6, static_cast<char>('0' + row)), false);
  }
  // The window covers rows 2 to 4 and columns 2 to 4. Row 2 keeps its own digits outside it and
  // takes three from row 3, giving "233322".
  grid.ScrollUp(2, 2, 4, 4, 0x70);
  EXPECT_EQ("111111", grid.RowText(1).substr(0, 6));
  EXPECT_EQ("233322", grid.RowText(2).substr(0, 6));
  EXPECT_EQ("344433", grid.RowText(3).substr(0, 6));
  EXPECT_EQ("4   44", grid.RowText(4).substr(0, 6));
  EXPECT_EQ("555555", grid.RowText(5).substr(0, 6));
  EXPECT_EQ("07707070", Attrs(grid, 4, 1, 4));
}

TEST(GridTest, EveryWriteMovesTheGenerationOn) {
  Grid grid;
  uint64_t start = grid.generation();
  grid.Print("a", false);
  uint64_t printed = grid.generation();
  EXPECT_GT(printed, start);
  // The writable At counts when it is called, since the grid cannot see the assignment that
  // follows. Reading through a non-const grid therefore counts too, hence as_const below.
  grid.At(2, 2).ch = 'b';
  EXPECT_GT(grid.generation(), printed);
  uint64_t written = grid.generation();
  (void)std::as_const(grid).At(2, 2);
  (void)grid.RowText(2);
  EXPECT_EQ(written, grid.generation());
}

TEST(Cp437Test, ControlRangeShowsTheUsualGlyphsAndZeroIsBlank) {
  EXPECT_EQ(U' ', Cp437ToUnicode(0));
  EXPECT_EQ(U'☺', Cp437ToUnicode(1));
  EXPECT_EQ(U'♥', Cp437ToUnicode(3));
  EXPECT_EQ(U'◘', Cp437ToUnicode(8));
  // Byte 13 is a glyph here, not a carriage return; no byte acts as a control code.
  EXPECT_EQ(U'♪', Cp437ToUnicode(13));
  EXPECT_EQ(U'►', Cp437ToUnicode(16));
  EXPECT_EQ(U'§', Cp437ToUnicode(21));
  EXPECT_EQ(U'→', Cp437ToUnicode(26));
  EXPECT_EQ(U'▼', Cp437ToUnicode(31));
  EXPECT_EQ(U' ', Cp437ToUnicode(32));
  EXPECT_EQ(U'A', Cp437ToUnicode('A'));
  EXPECT_EQ(U'~', Cp437ToUnicode('~'));
  EXPECT_EQ(U'⌂', Cp437ToUnicode(127));
}

TEST(Cp437Test, ShadesAndBordersAreTheBoxDrawingCharacters) {
  EXPECT_EQ("░▒▓│┤", Utf8("\xB0\xB1\xB2\xB3\xB4"));
  // The same twelve bytes, in the same order, as the single border set in panels.cc; the next line
  // has the double set.
  EXPECT_EQ("┌─┐│ │└─┘├─┤", Utf8("\xDA\xC4\xBF\xB3 \xB3\xC0\xC4\xD9\xC3\xC4\xB4"));
  EXPECT_EQ("╔═╗║ ║╚═╝╠═╣", Utf8("\xC9\xCD\xBB\xBA \xBA\xC8\xCD\xBC\xCC\xCD\xB9"));
  EXPECT_EQ("╒╕╘╛", Utf8("\xD5\xB8\xD4\xBE"));
  EXPECT_EQ("█▄▌▐▀", Utf8("\xDB\xDC\xDD\xDE\xDF"));
}

// The upper half against the C library's own IBM437 table.
TEST(Cp437Test, UpperHalfMatchesTheSystemCodePage) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would not fit beside
  // the character in the four bytes of out.
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter in this libc";
  // An int counter, because a uint8_t would go from 255 back to 0 and the loop would not end.
  for (int byte = 128; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    char32_t out = 0;
    // iconv moves the pointers and lowers the counts it is given, so they are set up anew for
    // every byte.
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(&out);
    size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(static_cast<size_t>(-1), iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft)) << byte;
    EXPECT_EQ(out, Cp437ToUnicode(static_cast<uint8_t>(byte))) << "byte " << byte;
  }
  iconv_close(cd);
}

}  // namespace
}  // namespace lorvant
