/*
 * Drives the status line, the key wait, the notices and the progress panel against an in-memory
 * grid, then reads back characters, attributes, reported lines, tones and ticks. TestContext
 * supplies the grid, clock, speaker and a default backend; tests that feed keys or mouse states,
 * or need the screen as it stood during a wait, point the screen at a RecordingBackend before the
 * call. The fake clock moves one tick per Idle(), so costs in ticks are exact. Attributes compare
 * as two hex digits a cell, background first: 4F is background 4 with foreground F.
 */
#include "screen/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_text.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

using testing::Attrs;
using testing::RecordingBackend;
using testing::ScreenText;
using testing::TestContext;
using namespace std::string_literals;

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Rows of the grid without their trailing blanks, one a line.
std::string TrimmedRows(const Grid& grid, int fromRow, int toRow) {
  std::string text;
  for (int row = fromRow; row <= toRow; ++row) {
    std::string line = grid.RowText(row);
    // A row of nothing but blanks gives npos, and npos + 1 wraps to 0, so the whole line is erased
    // and only the newline stays.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

TEST(CenterTest, CentresTheTrimmedTextWithTheOddBlankOnTheRight) {
  struct Case {
    std::string text;
    int width;
    std::string expected;
  };
  const std::string a79(79, 'a'), a80(80, 'a'), a85(85, 'a');
  // With 80 - 3 = 77 blanks to share, 38 go left and 39 right; "ab" in 5 shares 3 as 1 and 2. The
  // s suffix keeps the NUL in the string, where a plain literal would end before it, so the trim
  // is tried on blank, tab and NUL. Text as wide as the field or wider comes back trimmed but
  // whole, even for width 0.
  const Case cases[] = {
      {"", 80, std::string(80, ' ')},
      {a79, 80, a79 + " "},
      {a80, 80, a80},
      {a85, 80, a85},  // neither padded nor cut
      {" \t abc \0"s, 80, std::string(38, ' ') + "abc" + std::string(39, ' ')},
      {"abc", 4, "abc "},
      {"ab", 5, " ab  "},
      {"abcd", 8, "  abcd  "},
      {"  abc  ", 3, "abc"},
      {"abc", 2, "abc"},
      {"abc", 0, "abc"},
      {"in  side", 10, " in  side "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, CenterIn(c.text, c.width)) << "'" << c.text << "' in " << c.width;
    // Center80 has its width built in, so it can only be held to the rows of that width.
    if (c.width == 80) {
      EXPECT_EQ(c.expected, Center80(c.text)) << "'" << c.text << "'";
    }
  }
}

TEST(StatusLineTest, ShowsTheCentredTextOnRow25AndReportsIt) {
  TestContext t;
  // Row 24 is marked first because filling column 80 of row 25 is where a terminal would scroll,
  // and a scroll would carry the mark up to row 23.
  t.grid().Locate(24, 1);
  t.grid().Print("row 24", false);
  StatusLineShow(t.ctx, "  Scanning the log  ", 4);
  EXPECT_EQ(Center80("Scanning the log"), t.Text(25));
  // The colour argument becomes the background: 4 gives 4F here and 1 gives 1F below.
  EXPECT_EQ(Repeat("4F", 80), Attrs(t.grid(), 25, 1, 80));
  EXPECT_EQ("row 24", t.Text(24, 1, 6));  // the screen did not scroll
  EXPECT_EQ(std::vector<std::string>({"Scanning the log"}), t.backend.reports);
  StatusLineShow(t.ctx, "Done", 1);
  EXPECT_EQ("1F1F", Attrs(t.grid(), 25, 40, 2));
}

TEST(StatusLineTest, ClearPrintsEightyBlanksWhiteOnBlueAndReportsNothing) {
  TestContext t;
  StatusLineShow(t.ctx, "Error", 4);
  // The report made by showing "Error" is dropped, so an empty list afterwards speaks for the
  // clear alone.
  t.backend.reports.clear();
  StatusLineClear(t.ctx);
  EXPECT_EQ(std::string(80, ' '), t.Text(25));
  EXPECT_EQ("1F1F", Attrs(t.grid(), 25, 79, 2));
  EXPECT_TRUE(t.backend.reports.empty());
}

// Puts a recording backend behind the screen before each test; its keys and mouse states are
// whatever the test queues. Members are built in the order declared, so start_ must stay below t_,
// whose clock it reads.
class WaitForKeyTest : public ::testing::Test {
 protected:
  WaitForKeyTest() { t_.screen.backend = &backend_; }

  // The pass numbers as they stood at each pause.
  std::vector<std::string> Counts() const {
    std::vector<std::string> counts;
    for (const Grid& frame : backend_.frames) counts.push_back(frame.RowText(25).substr(0, 3));
    return counts;
  }
  uint32_t Elapsed() { return t_.clock.Ticks() - start_; }

  TestContext t_;
  RecordingBackend backend_;
  uint32_t start_ = t_.clock.Ticks();
};

TEST_F(WaitForKeyTest, CountsOneToFiveOverNinetyTicksWithoutInput) {
  WaitForKey(t_.ctx);
  EXPECT_EQ(90u, Elapsed());
  std::vector<std::string> expected;
  // Five numbers of nine pauses each make 45 pauses, and 90 ticks over 45 pauses is 2 ticks a
  // pause.
  for (const char* count : {" 1 ", " 2 ", " 3 ", " 4 ", " 5 "})
    expected.insert(expected.end(), 9, count);
  EXPECT_EQ(expected, Counts());
  // The prompt has 23 characters, so centring puts 28 blanks before it and the number in the first
  // three columns overwrites blanks only.
  EXPECT_EQ(" 1 " + Center80("Press a key to continue").substr(3),
            backend_.frames.front().RowText(25));
  EXPECT_EQ("1F1F1F", Attrs(backend_.frames.front(), 25, 1, 3));
  EXPECT_EQ(std::string(80, ' '), t_.Text(25));  // the bar is blank again
  EXPECT_EQ("1F1F", Attrs(t_.grid(), 25, 1, 2));
  EXPECT_TRUE(t_.screen.speaker.played.empty());  // SoundOn is off
}

TEST_F(WaitForKeyTest, APendingKeyEndsTheWaitAfterTheFirstPauseAndIsConsumed) {
  backend_.keys = {'x', 'y'};
  WaitForKey(t_.ctx);
  // The keyboard is looked at after a pause, not before it, so even a key already waiting costs 2
  // ticks. One key is taken and the next stays queued for a later read.
  EXPECT_EQ(2u, Elapsed());
  EXPECT_EQ(std::vector<std::string>({" 1 "}), Counts());
  EXPECT_EQ(std::deque<int>({'y'}), backend_.keys);
  EXPECT_EQ(std::string(80, ' '), t_.Text(25));
}

TEST_F(WaitForKeyTest, AMouseButtonPressOrReleaseEndsTheWait) {
  struct Case {
    std::vector<PointerState> polls;  // the first is the reference
    uint32_t ticks;
  };
  PointerState up{}, left{.left = true}, right{.right = true};
  // Each pause of 2 ticks is followed by one poll, compared with the reference. In the first case
  // polls two and three match it and the fourth differs, so three pauses make 6 ticks; in the
  // last, the fourth pause is the first to find the held button released, which makes 8.
  const Case cases[] = {
      {{up, up, up, left}, 6},
      {{up, right}, 2},
      {{left, left, left, left, up}, 8},  // held when the wait began, then released
  };
  for (const Case& c : cases) {
    // A fresh context and backend for each case keep leftover polls and spent ticks from reaching
    // the next one.
    TestContext t;
    RecordingBackend backend;
    t.screen.backend = &backend;
    backend.mouse.assign(c.polls.begin(), c.polls.end());
    uint32_t start = t.clock.Ticks();
    WaitForKey(t.ctx);
    EXPECT_EQ(c.ticks, t.clock.Ticks() - start) << c.polls.size() << " polls";
  }
}

TEST_F(WaitForKeyTest, MovingTheMouseDoesNotEndTheWait) {
  // Row and column change from poll to poll while no button is set. A wait that compared the whole
  // state would end after the first pause, at 2 ticks instead of 90.
  for (int i = 0; i < 10; ++i) backend_.mouse.push_back(PointerState{.row = i, .col = 2 * i});
  WaitForKey(t_.ctx);
  EXPECT_EQ(90u, Elapsed());
}

TEST_F(WaitForKeyTest, SoundsTheAttentionToneFirst) {
  t_.ctx.install.SoundOn = true;
  t_.ctx.install.OptionsRecord[25] = 0xB8;  // 440 Hz
  t_.ctx.install.OptionsRecord[26] = 0x01;
  backend_.keys = {'x'};
  WaitForKey(t_.ctx);
  EXPECT_EQ(std::vector<Tone>({{440, 0.5}}), t_.screen.speaker.played);
  EXPECT_EQ(1, backend_.bells);
  // Beep sets this code, and it is still in place when the wait returns.
  EXPECT_EQ(5, t_.ctx.err.SiteCode);
}

// Text records as "Text record n"; calls kept in order.
void StubTexts(ProgramContext& ctx, std::vector<std::string>& calls) {
  ctx.texts.Open = [&calls] { calls.push_back("open"); };
  ctx.texts.Record = [&calls](double n) {
    calls.push_back(std::to_string(static_cast<int>(n)));
    return "Text record " + std::to_string(static_cast<int>(n));
  };
}

TEST(MissingFileNoticeTest, ClearsTheScreenShowsTheUpperCasedPathAndPlaysTwoTones) {
  TestContext t;
  std::vector<std::string> calls;
  StubTexts(t.ctx, calls);
  // The screen is filled first, so the blank third row and the 0F cells in the far corner can only
  // come from the notice clearing it.
  testing::FillPattern(t.grid());
  uint32_t start = t.clock.Ticks();
  MissingFileNotice(t.ctx, "c:\\pcb\\Main\\download.txt");
  EXPECT_EQ(
      "Text record 102\n"
      "  C:\\PCB\\MAIN\\DOWNLOAD.TXT Text record 87\n"
      "\n",
      TrimmedRows(t.grid(), 1, 3));
  EXPECT_EQ("0F0F", Attrs(t.grid(), 1, 1, 2));
  EXPECT_EQ("0F0F", Attrs(t.grid(), 25, 79, 2));
  EXPECT_EQ(std::vector<Tone>({{1500, 20}, {1000, 10}}), t.screen.speaker.played);
  // Sound waits out its own duration, so the tones cost 20 and 10 ticks; three waits of 16 bring
  // the total to 78.
  EXPECT_EQ(20u + 16 + 10 + 16 + 16, t.clock.Ticks() - start);
  // The two blanks before the path are on the screen only; the reported line starts at the path
  // itself.
  EXPECT_EQ(
      std::vector<std::string>({"Text record 102", "C:\\PCB\\MAIN\\DOWNLOAD.TXT Text record 87"}),
      t.backend.reports);
}

TEST(MissingFileNoticeTest, ANativePathIsShownAsTheHostSpellsIt) {
  TestContext t;
  std::vector<std::string> calls;
  StubTexts(t.ctx, calls);
  // Case and slashes survive here, whereas the drive-letter path in the test above is turned to
  // upper case.
  MissingFileNotice(t.ctx, "/srv/bbs/pcb/Main/Download.txt");
  EXPECT_EQ("  /srv/bbs/pcb/Main/Download.txt Text record 87\n", TrimmedRows(t.grid(), 2, 2));
}

TEST(MiddleEllipsisTest, KeepsBothEndsOfWhatIsTooLong) {
  EXPECT_EQ(MiddleEllipsis("C:\\PCB\\DOWNLOAD.TXT", 30), "C:\\PCB\\DOWNLOAD.TXT");
  // The dots leave 15 - 3 = 12 characters, 6 from each end. A width of 6 leaves 3, shared as 1 in
  // front and 2 behind. At width 3 the dots would take all the room, so they are dropped and the
  // last three characters stand alone.
  EXPECT_EQ(MiddleEllipsis("C:\\PCB\\MAIN\\DOWNLOAD.TXT", 15), "C:\\PCB...AD.TXT");
  EXPECT_EQ(MiddleEllipsis("abcdefghij", 6), "a...ij");  // the end gets the odd character
  EXPECT_EQ(MiddleEllipsis("abcdefghij", 3), "hij");
  EXPECT_EQ(MiddleEllipsis("abcdefghij", 0), "");
}

TEST(NoNodeConfigPanelTest, ShowsTheNoticeWaitsAndRestoresTheScreen) {
  TestContext t;
  RecordingBackend backend;
  t.screen.backend = &backend;
  std::vector<std::string> calls;
  StubTexts(t.ctx, calls);
  testing::FillPattern(t.grid());
  Grid before = t.grid();
  NoNodeConfigPanel(t.ctx);
  ASSERT_FALSE(backend.frames.empty());
  // The panel is gone when the call returns, so its picture is read from the frame recorded at the
  // first pause.
  EXPECT_EQ(
      "┌──────────────────────Text record 211 ───────────────────────┐\n"
      "│                                                             │\n"
      "│                       Text record 212                       │\n"
      "│                       Text record 213                       │\n"
      "│                       Text record 214                       │\n"
      "│                                                             │\n"
      "│                                                             │\n"
      "├─────────────────────────────────────────────────────────────┤\n"
      "│                       Text record 49                        │\n"
      "└─────────────────────────────────────────────────────────────┘\n",
      ScreenText(backend.frames.front(), 8, 17, 9, 71));
  const Grid& shown = backend.frames.front();
  EXPECT_EQ("7474", Attrs(shown, 8, 31, 2));  // the heading, red on light grey
  EXPECT_EQ("7070", Attrs(shown, 11, 33, 2));
  EXPECT_EQ("0808", Attrs(shown, 10, 72, 2));  // the shadow
  // The resource is opened once, before the first record is read, and the texts are fetched from
  // the heading down to the footer.
  EXPECT_EQ(std::vector<std::string>({"open", "211", "212", "213", "214", "49"}), calls);
  EXPECT_EQ(std::vector<std::string>({"Text record 211", "Text record 212", "Text record 213",
                                      "Text record 214", "Text record 49"}),
            backend.reports);
  EXPECT_EQ(45u, backend.frames.size());  // the whole wait: 45 pauses
  EXPECT_FALSE(t.screen.panels.IsOpen(1));
  // Row 25 is left out: the key wait writes its bar there and leaves it blank, so the pattern does
  // not come back on that row.
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(before.RowText(row), t.grid().RowText(row)) << "row " << row;
    EXPECT_EQ(Attrs(before, row, 1, 80), Attrs(t.grid(), row, 1, 80)) << "row " << row;
  }
  EXPECT_EQ(HandlerScope::kPurge, t.ctx.err.scope);
}

TEST(NoNodeConfigPanelTest, WithoutATextResourceTheTextsAreEmpty) {
  TestContext t;
  t.ctx.texts = TextResource{};  // a context with no text resource connected
  NoNodeConfigPanel(t.ctx);
  MissingFileNotice(t.ctx, "c:\\pcb\\caller");
  // Empty texts are not reported, and no blank is left after the path where the text would follow,
  // so the path is the single report of both calls.
  EXPECT_EQ(std::vector<std::string>({"C:\\PCB\\CALLER"}), t.backend.reports);
  EXPECT_FALSE(t.screen.panels.IsOpen(1));
}

TEST(ProgressPanelTest, OpensTheStatusPanelWithAnEmptyGauge) {
  TestContext t;
  ProgressPanelOpen(t.ctx);
  EXPECT_EQ(
      "╔══════════════════════════ Status ══════════════════════════╗\n"
      "║                                                            ║\n"
      "║  ╒═ 0% ═══════════════════ 50% ══════════════════ 100% ═╕  ║\n"
      "║  │  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒   │  ║\n"
      "║  ╘══════════════════════════════════════════════════════╛  ║\n"
      "║                                                            ║\n"
      "╚════════════════════════════════════════════════════════════╝\n",
      ScreenText(t.grid(), 9, 15, 9, 70));
  EXPECT_EQ("01", Attrs(t.grid(), 9, 9, 1));                 // frame blue on black
  EXPECT_EQ("0B0B0B0B0B0B0B0B", Attrs(t.grid(), 9, 36, 8));  // " Status " light cyan
  EXPECT_EQ("0F", Attrs(t.grid(), 11, 12, 1));               // gauge frame white on black
  EXPECT_EQ("0F", Attrs(t.grid(), 11, 67, 1));
  EXPECT_EQ("0F", Attrs(t.grid(), 12, 12, 1));
  EXPECT_EQ("0F", Attrs(t.grid(), 13, 67, 1));
  // The gauge has 49 cells, columns 15 to 63. Its first two and last two are checked here, and
  // column 64, just past it, must keep the frame's colour.
  EXPECT_EQ("17171717", Attrs(t.grid(), 12, 15, 2) + Attrs(t.grid(), 12, 62, 2));
  EXPECT_EQ("0F", Attrs(t.grid(), 12, 64, 1));
  EXPECT_EQ(6, t.screen.panels.current());
  // The width counts the inside only: columns 10 to 69, between the borders at 9 and 70.
  EXPECT_EQ(60, t.screen.panels.PanelWidth(6));
  // The first cell lies under the "0" of " 0% ", the 49th under the last "0" of "100%".
  EXPECT_EQ('0', t.grid().At(11, 15).ch);
  EXPECT_EQ("100", t.Text(11, 61, 3));
}

// The filled cells of the gauge (light shade, light red on black) from column 15.
int FilledCells(const Grid& grid) {
  int cells = 0;
  // Counting stops at the first cell that is not filled, so cells beyond a gap do not count. A
  // wrong colour fails the test but does not end the count.
  while (cells < 49 && grid.At(12, 15 + cells).ch == 0xB0) {
    EXPECT_EQ(0x0C, grid.At(12, 15 + cells).attr);
    ++cells;
  }
  return cells;
}

TEST(ProgressPanelTest, UpdateRoundsPercentAndCellsHalvesToEven) {
  struct Case {
    int16_t done, total;
    std::string percent;
    int cells;
  };
  // The cells follow from the rounded percentage, not the raw ratio: 51/200 is 25.5, which goes to
  // the even 26, and 26 * 49 / 100 = 12.74 gives 13, where 25.5 would give 12.495 and so 12. At 50
  // percent, 24.5 cells go to the even 24. With 16383 or 32767 done, 100 times the count does not
  // fit in 16 bits, so the arithmetic must be wider than its arguments.
  const Case cases[] = {
      {0, 100, "0% Done", 0},          {1, 100, "1% Done", 0},    {2, 100, "2% Done", 1},
      {50, 100, "50% Done", 24},       {51, 100, "51% Done", 25}, {100, 100, "100% Done", 49},
      {37, 100, "37% Done", 18},       {1, 200, "0% Done", 0},    {3, 200, "2% Done", 1},
      {49, 200, "24% Done", 12},       {51, 200, "26% Done", 13}, {7, 40, "18% Done", 9},
      {16383, 16385, "100% Done", 49}, {1, 16385, "0% Done", 0},  {32767, 32767, "100% Done", 49},
  };
  for (const Case& c : cases) {
    TestContext t;
    ProgressPanelOpen(t.ctx);
    ProgressUpdate(t.ctx, c.done, c.total, 49);
    std::string name = std::to_string(c.done) + "/" + std::to_string(c.total);
    EXPECT_EQ(c.percent, t.Text(14, 36, static_cast<int>(c.percent.size()))) << name;
    EXPECT_EQ("0F", Attrs(t.grid(), 14, 36, 1)) << name;
    EXPECT_EQ(c.cells, FilledCells(t.grid())) << name;
    // A full gauge has no unfilled cell left to check: column 15 + 49 = 64 is already outside it.
    if (c.cells < 49) {
      EXPECT_EQ("17", Attrs(t.grid(), 12, 15 + c.cells, 1)) << name;
    }
    EXPECT_EQ("0F", Attrs(t.grid(), 12, 67, 1)) << name;
    EXPECT_EQ(1, t.ctx.err.SiteCode) << name;
  }
}

TEST(ProgressPanelTest, CellsAlreadyDrawnStayWhenThePercentageFalls) {
  TestContext t;
  ProgressPanelOpen(t.ctx);
  ProgressUpdate(t.ctx, 60, 100, 49);
  ProgressUpdate(t.ctx, 10, 100, 49);
  // 60 percent comes to 29.4, so 29 cells. 10 percent alone would be 5, so the second update
  // rewrites the text but takes no cell back.
  EXPECT_EQ(29, FilledCells(t.grid()));
  EXPECT_EQ("10% Done", t.Text(14, 36, 8));
}

TEST(ProgressPanelTest, MoreDoneThanTotalStillEndsAtTheGaugesEnd) {
  TestContext t;
  ProgressPanelOpen(t.ctx);
  // 300 percent would come to 147 cells, far across the frame. The fill is held to 49, while the
  // percentage is shown as it is.
  ProgressUpdate(t.ctx, 300, 100, 49);
  EXPECT_EQ(49, FilledCells(t.grid()));
  EXPECT_EQ("\xB3", t.Text(12, 67, 1));
  EXPECT_EQ("300% Done", t.Text(14, 36, 9));
}

}  // namespace
}  // namespace lorvant
