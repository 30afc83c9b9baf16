#include "screen/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/grid_checks.h"
#include "support/screen_text.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

using testing::AllAttr;
using testing::Chars;

TEST(CenterTest, PadsTheTrimmedTextWithTheOddBlankOnTheRight) {
  struct Case {
    std::string text;
    int width;
    std::string expected;
  };
  const std::string seventyNine(79, 'x');
  const std::string eightyFive = std::string(85, 'y');
  const Case cases[] = {
      {"", 80, std::string(80, ' ')},
      {seventyNine, 80, seventyNine + " "},
      {std::string(80, 'z'), 80, std::string(80, 'z')},
      {"  " + eightyFive + "\t", 80, eightyFive},  // trimmed, then neither padded nor cut
      {"abc", 4, "abc "},
      {"abc", 8, "  abc   "},
      {std::string(" \t\0abc\0 ", 8), 7, "  abc  "},
      {"a b", 5, " a b "},
      {"abcdef", 3, "abcdef"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CenterIn(c.text, c.width), c.expected) << '"' << c.text << '"';
    if (c.width == 80) {
      EXPECT_EQ(Center80(c.text), c.expected);
    }
  }
}

TEST(StatusLineTest, ShowsCentredOnRow25AndReportsTheMessage) {
  testing::TestContext t;
  t.grid().Locate(3, 3);
  StatusLineShow(t.ctx, "  Purging caller log  ", 4);
  EXPECT_EQ(t.Text(25), Center80("Purging caller log"));
  EXPECT_TRUE(AllAttr(t.grid(), 25, 1, 80, MakeAttr(15, 4)));
  EXPECT_EQ(t.backend.reports, (std::vector<std::string>{"Purging caller log"}));
  EXPECT_EQ(t.Text(24), std::string(80, ' '));  // nothing scrolled
  StatusLineClear(t.ctx);
  EXPECT_EQ(t.Text(25), std::string(80, ' '));
  EXPECT_TRUE(AllAttr(t.grid(), 25, 1, 80, MakeAttr(15, 1)));
  EXPECT_EQ(t.backend.reports.size(), 1u);
}

// The countdown digit at row 25, column 2, at every update of the screen.
std::string Countdown(const testing::RecordingBackend& backend) {
  std::string digits;
  for (const Grid& frame : backend.frames) {
    const char digit = static_cast<char>(frame.At(25, 2).ch);
    if (digit >= '1' && digit <= '5' && (digits.empty() || digits.back() != digit)) {
      digits += digit;
    }
  }
  return digits;
}

class WaitForKeyTest : public ::testing::Test {
 protected:
  WaitForKeyTest() { t.screen.backend = &backend; }
  uint32_t Wait() {
    const uint32_t start = t.clock.Ticks();
    WaitForKey(t.ctx);
    return t.clock.Ticks() - start;
  }
  testing::TestContext t;
  testing::RecordingBackend backend;
};

TEST_F(WaitForKeyTest, RunsOutAfterNinetyTicksCountingOneToFive) {
  EXPECT_EQ(Wait(), 90u);
  EXPECT_EQ(Countdown(backend), "12345");
  const Grid& first = backend.frames.front();
  EXPECT_EQ(Chars(first, 25, 1, 80), " 1 " + Center80("Press a key to continue").substr(3));
  EXPECT_TRUE(AllAttr(first, 25, 1, 80, MakeAttr(15, 1)));
  EXPECT_EQ(t.Text(25), std::string(80, ' '));
  EXPECT_TRUE(AllAttr(t.grid(), 25, 1, 80, MakeAttr(15, 1)));
  EXPECT_EQ(t.ctx.err.SiteCode, 5);
}

TEST_F(WaitForKeyTest, BeepsFirstWhenSoundIsOn) {
  t.ctx.install.SoundOn = true;
  EXPECT_EQ(Wait(), 91u);  // the half-tick tone ends on the next tick
  EXPECT_EQ(t.screen.speaker.played, (std::vector<Tone>{{1000, 0.5}}));
  EXPECT_EQ(backend.bells, 1);
}

TEST_F(WaitForKeyTest, PendingKeyEndsAfterTheFirstPauseAndIsConsumed) {
  backend.keys = {'x', 'y'};
  EXPECT_EQ(Wait(), 2u);
  EXPECT_EQ(backend.keys, std::deque<int>{'y'});
  EXPECT_EQ(t.Text(25), std::string(80, ' '));
}

TEST_F(WaitForKeyTest, KeyPressedDuringTheCountEndsItAtTheNextPass) {
  // The key is looked for once per pass: one that comes during pass 1 ends pass 2.
  struct KeyLater : testing::RecordingBackend {
    int polls = 0;
    std::optional<int> PollKey() override {
      return ++polls == 2 ? std::optional<int>('k') : std::nullopt;
    }
  } later;
  t.screen.backend = &later;
  EXPECT_EQ(Wait(), 18u + 2u);
  EXPECT_EQ(Countdown(later), "12");
}

TEST_F(WaitForKeyTest, ButtonChangeEndsTheWaitAndMovingTheMouseDoesNot) {
  PointerState still{10, 10, false, false};
  PointerState moved{20, 40, false, false};
  PointerState pressed{20, 40, true, false};
  backend.mouse = {still, moved, moved, pressed};
  EXPECT_EQ(Wait(), 6u);  // the reference, then three pauses

  testing::TestContext other;
  testing::RecordingBackend released;
  other.screen.backend = &released;
  released.mouse = {PointerState{1, 1, false, true}, moved};  // right button let go
  const uint32_t start = other.clock.Ticks();
  WaitForKey(other.ctx);
  EXPECT_EQ(other.clock.Ticks() - start, 2u);

  testing::TestContext third;
  testing::RecordingBackend wandering;
  third.screen.backend = &wandering;
  wandering.mouse = {still, moved, still, moved};
  const uint32_t from = third.clock.Ticks();
  WaitForKey(third.ctx);
  EXPECT_EQ(third.clock.Ticks() - from, 90u);
}

std::function<std::string(double)> NumberedRecords() {
  return [](double n) { return "Record " + std::to_string(static_cast<int>(n)); };
}

TEST(MissingFileNoticeTest, ClearsTheScreenShowsThePathInUpperCaseAndPlaysTwoTones) {
  testing::TestContext t;
  t.grid().Locate(12, 1);
  t.grid().Print("old screen", false);
  t.ctx.texts.Record = NumberedRecords();
  const uint32_t start = t.clock.Ticks();
  MissingFileNotice(t.ctx, "c:\\pcb\\Main\\caller");
  EXPECT_EQ(t.Text(1), "Record 102" + std::string(70, ' '));
  EXPECT_EQ(t.Text(2, 1, 30), "  C:\\PCB\\MAIN\\CALLER Record 87");
  EXPECT_EQ(t.Text(12), std::string(80, ' '));
  EXPECT_TRUE(AllAttr(t.grid(), 1, 1, 80, MakeAttr(15, 0)));
  EXPECT_EQ(t.screen.speaker.played, (std::vector<Tone>{{1500, 20}, {1000, 10}}));
  EXPECT_EQ(t.clock.Ticks() - start, 20u + 16 + 10 + 16 + 16);
  EXPECT_EQ(t.backend.reports,
            (std::vector<std::string>{"Record 102", "C:\\PCB\\MAIN\\CALLER Record 87"}));
}

TEST(NoNodeConfigPanelTest, ShowsTheNoticeWaitsAndRestoresTheScreen) {
  testing::TestContext t;
  testing::RecordingBackend backend;
  t.screen.backend = &backend;
  testing::FillPattern(t.grid());
  const Grid before = t.grid();
  int opens = 0;
  t.ctx.texts.Open = [&opens] { ++opens; };
  t.ctx.texts.Record = NumberedRecords();
  NoNodeConfigPanel(t.ctx);
  EXPECT_EQ(opens, 1);
  ASSERT_FALSE(backend.frames.empty());
  const Grid& shown = backend.frames.front();
  // Interior rows 9 to 16, columns 10 to 70 (61 wide).
  EXPECT_EQ(Chars(shown, 8, 9, 1), "\xDA");
  EXPECT_EQ(Chars(shown, 8, 34, 13), "\xC4Record 211 \xC4");  // with its blank, centred
  EXPECT_TRUE(AllAttr(shown, 8, 35, 11, MakeAttr(4, 7)));
  EXPECT_EQ(Chars(shown, 10, 10, 61), CenterIn("Record 212", 61));
  EXPECT_EQ(Chars(shown, 11, 35, 10), "Record 213");
  EXPECT_EQ(Chars(shown, 12, 35, 10), "Record 214");
  EXPECT_TRUE(AllAttr(shown, 10, 35, 10, MakeAttr(0, 7)));
  EXPECT_EQ(Chars(shown, 15, 9, 63), "\xC3" + std::string(61, '\xC4') + "\xB4");
  EXPECT_EQ(Chars(shown, 16, 10, 61), CenterIn("Record 49", 61));
  EXPECT_EQ(Countdown(backend), "12345");
  // Closed again: everything but the status bar is as it was.
  for (int row = 1; row <= 24; ++row) {
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(t.grid().At(row, col), before.At(row, col));
  }
  EXPECT_EQ(t.screen.panels.current(), 0);
  EXPECT_EQ(backend.reports, (std::vector<std::string>{"Record 211", "Record 212", "Record 213",
                                                       "Record 214", "Record 49"}));
}

TEST(NoNodeConfigPanelTest, WithoutTextsTheFrameStillShowsAndCloses) {
  testing::TestContext t;
  t.ctx.texts = TextResource{};  // a context that has no text resource connected
  NoNodeConfigPanel(t.ctx);
  EXPECT_EQ(t.backend.reports.size(), 0u);
  EXPECT_EQ(t.Text(8), std::string(80, ' '));
}

class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() { ProgressPanelOpen(t.ctx); }
  // Filled cells from column 15 on row 12.
  int FilledCells() {
    int n = 0;
    while (n < 49 && t.grid().At(12, 15 + n).ch == 0xB0) {
      EXPECT_EQ(t.grid().At(12, 15 + n).attr, MakeAttr(12, 0));
      ++n;
    }
    return n;
  }
  testing::TestContext t;
};

TEST_F(ProgressTest, StatusPanelLayout) {
  EXPECT_EQ(t.screen.panels.current(), 6);
  EXPECT_EQ(t.Text(9, 9, 62),
            "\xC9" + std::string(26, '\xCD') + " Status " + std::string(26, '\xCD') + "\xBB");
  EXPECT_TRUE(AllAttr(t.grid(), 9, 37, 6, MakeAttr(11, 0)));
  EXPECT_EQ(t.grid().At(9, 9).attr, MakeAttr(1, 0));
  EXPECT_EQ(t.Text(15, 9, 62), "\xC8" + std::string(60, '\xCD') + "\xBC");
  EXPECT_EQ(t.Text(11, 12, 56), "\xD5\xCD 0% " + std::string(19, '\xCD') + " 50% " +
                                    std::string(18, '\xCD') + " 100% \xCD\xB8");
  EXPECT_EQ(t.Text(11, 15, 1), "0");  // first cell under the 0 of " 0% "
  EXPECT_EQ(t.Text(11, 63, 1), "0");  // the 49th under the second 0 of "100%"
  EXPECT_EQ(t.Text(12, 12, 3), "\xB3  ");
  EXPECT_EQ(t.Text(12, 15, 49), std::string(49, '\xB1'));
  EXPECT_EQ(t.Text(12, 64, 4), "   \xB3");
  EXPECT_TRUE(AllAttr(t.grid(), 12, 15, 49, MakeAttr(7, 1)));
  EXPECT_TRUE(AllAttr(t.grid(), 11, 12, 56, MakeAttr(15, 0)));
  EXPECT_EQ(t.Text(13, 12, 56), "\xD4" + std::string(54, '\xCD') + "\xBE");
  EXPECT_EQ(t.Text(14, 10, 60), std::string(60, ' '));
}

TEST_F(ProgressTest, PercentAndCellsRoundHalfToEven) {
  struct Case {
    int16_t done, total;
    std::string percent;
    int cells;
  };
  const Case cases[] = {
      {0, 16666, "0% Done", 0},        {1, 100, "1% Done", 0},    {2, 100, "2% Done", 1},
      {50, 100, "50% Done", 24},       {51, 100, "51% Done", 25}, {1, 8, "12% Done", 6},
      {1, 200, "0% Done", 0},          {3, 200, "2% Done", 1},    {10922, 10922, "100% Done", 49},
      {16383, 16385, "100% Done", 49},
  };
  for (const Case& c : cases) {
    ProgressPanelOpen(t.ctx);
    ProgressUpdate(t.ctx, c.done, c.total, 49);
    EXPECT_EQ(FilledCells(), c.cells) << c.done << "/" << c.total;
    EXPECT_EQ(t.Text(14, 36, static_cast<int>(c.percent.size())), c.percent);
    EXPECT_EQ(t.grid().At(14, 36).attr, MakeAttr(15, 0));
    EXPECT_EQ(t.ctx.err.SiteCode, 1);
  }
}

TEST_F(ProgressTest, CellsAlreadyDrawnStay) {
  ProgressUpdate(t.ctx, 60, 100, 49);
  ProgressUpdate(t.ctx, 1, 100, 49);
  EXPECT_EQ(FilledCells(), 29);
  EXPECT_EQ(t.Text(14, 36, 7), "1% Done");
}

}  // namespace
}  // namespace lorvant
