/*
 * Runs BreakAtWords over a table of text, width and expected lines, then checks apart from it the
 * inputs that give no lines.
 */
#include "screen/word_wrap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lorvant {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(BreakAtWordsTest, LinesBreakAtBlanksAndNeverInsideAWordThatFits) {
  struct Case {
    std::string_view text;
    std::size_t width;
    std::vector<std::string> lines;
  };
  // Blanks inside a line are kept, leading ones too, while those at a break or at the end are
  // dropped. At width 10 the 24-character path is cut into 10, 10 and 4, and the last piece shares
  // its line with "is".
  const Case cases[] = {
      {"Total Lines Purged  :31250", 80, {"Total Lines Purged  :31250"}},
      {"Total Lines NOT Purged :31250 of 31250", 24, {"Total Lines NOT Purged", ":31250 of 31250"}},
      {"exactly ten", 11, {"exactly ten"}},
      {"a b", 1, {"a", "b"}},
      {"blanks    between", 9, {"blanks", "between"}},
      {"C:\\PCB\\MAIN\\DOWNLOAD.TXT is missing",
       10,
       {"C:\\PCB\\MAI", "N\\DOWNLOAD", ".TXT is", "missing"}},
      {"  indented text", 10, {"  indented", "text"}},
      {"trailing   ", 20, {"trailing"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BreakAtWords(c.text, c.width), c.lines) << c.text << " at " << c.width;
  }
  EXPECT_THAT(BreakAtWords("   ", 10), IsEmpty());
  EXPECT_THAT(BreakAtWords("", 10), IsEmpty());
  EXPECT_THAT(BreakAtWords("word", 0), IsEmpty());
}

}  // namespace
}  // namespace lorvant
