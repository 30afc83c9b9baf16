/*
 * Checks the entry printer against a plain reference: DrawEverything prints each entry straight
 * into a panel and keeps the grids, and the tests feed the same entries to an EntryPrinter and
 * compare. PacedBackend decides when an update is due and records the frames shown, so a test can
 * force drawing at chosen entries or leave it to a settle or the destructor. Both sides start from
 * the same patterned grid, so a stray or missing cell shows up as a difference.
 */
#include "report/purge_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "purge/program_context.h"
#include "purge/purge_arguments.h"
#include "screen/screen.h"
#include "support/screen_text.h"
#include "system/program_end.h"

namespace lorvant {
namespace {

// Shows the grid (and keeps a copy) only when its pattern says an update is due: due(n) for
// the nth question, counted from 0.
class PacedBackend : public testing::RecordingBackend {
 public:
  explicit PacedBackend(std::function<bool(int)> due) : due_(std::move(due)) {}
  // The override is const, so the counter is mutable. Hold() asks once per entry, which makes n
  // the index of the entry just held.
  bool UpdateDue() const override { return due_(asked_++); }

 private:
  std::function<bool(int)> due_;
  mutable int asked_ = 0;
};

// Entries of every length, some longer than any panel, with bytes of the whole CP437 set.
std::vector<std::string> Entries(int count) {
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i) {
    std::string entry = "ENTRY " + std::to_string(i) + " ";
    // The filler is 0 to 139 bytes long, with values from 33 to 255. Entry 1 gets 37 bytes, entry
    // 3 gets 111 and entry 4 gets 148 % 140 = 8. Entry 3 is 119 bytes in all, beyond the 80 that
    // Hold() keeps, so the cut is compared with a full print.
    for (int k = 0; k < (i * 37) % 140; ++k) entry += static_cast<char>(33 + (i * 7 + k) % 223);
    entries.push_back(entry);
  }
  return entries;
}

// Entries 1, 4, 7 and so on count as purged, so both colours alternate within even a short panel.
bool Purged(int i) { return i % 3 == 1; }

// A screen with the purge panel open over a patterned grid. The context holds only a plain pointer
// to the screen, which this struct owns and which must outlive every printer made from ctx.
struct Shown {
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  ProgramContext ctx;
  Shown(int row1, int row2) {
    ctx.screen = screen.get();
    testing::FillPattern(screen->grid);
    OpenPurgePanel(ctx, row1, row2, PurgeMode::kByDays);
  }
};

::testing::AssertionResult SameGrid(const Grid& expected, const Grid& actual) {
  // Compares character and colour cell by cell and stops at the first difference. The message
  // names the column, since two rows that differ in colour alone can print the same text.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      if (!(expected.At(row, col) == actual.At(row, col))) {
        return ::testing::AssertionFailure()
               << "row " << row << " col " << col << ": expected " << expected.RowText(row)
               << "\n   got " << actual.RowText(row);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Every entry printed straight into the panel: the grid after each entry, and the grid after
// one more line printed (which shows where the panel's cursor was left).
struct Drawn {
  // after[i] is the grid once entry i is printed, so an entry's index finds its expected frame.
  std::vector<Grid> after;
  Grid last, next;
};

Drawn DrawEverything(int row1, int row2, const std::vector<std::string>& entries) {
  Shown shown(row1, row2);
  Panels& panels = shown.screen->panels;
  Drawn drawn;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The colours are written as numbers here, so the reference does not depend on the names the
    // printer uses.
    panels.PanelColor(Purged(static_cast<int>(i)) ? 14 : 11, 0);
    panels.PanelPrint(1, (Purged(static_cast<int>(i)) ? " Purge > " : " Keep > ") + entries[i]);
    drawn.after.push_back(shown.screen->grid);
  }
  drawn.last = shown.screen->grid;
  panels.PanelPrint(1, "NEXT");
  drawn.next = shown.screen->grid;
  return drawn;
}

TEST(EntryPrinterTest, EveryShownScreenAndTheLastOneAreAsIfEveryEntryWasDrawn) {
  struct Pattern {
    const char* name;
    std::function<bool(int)> due;
  };
  // With "after 30" the first drawing comes when 31 entries have been given to 24 slots: next_ is
  // 31 - 24 = 7, and the walk starts at slot 7 with entry 7 and ends with entry 30. Runs of 25
  // entries or fewer never reach that question and behave like "never".
  const Pattern patterns[] = {
      {"every entry", [](int) { return true; }},
      {"never", [](int) { return false; }},
      {"every third", [](int n) { return n % 3 == 2; }},
      {"every seventh", [](int n) { return n % 7 == 0; }},
      {"first only", [](int n) { return n == 0; }},
      {"after 30", [](int n) { return n == 30; }},
  };
  struct Panel {
    int row1, row2;
  };
  for (const Panel panel : {Panel{10, 15}, Panel{5, 22}, Panel{3, 24}, Panel{12, 12}}) {
    // The panels have 6, 18, 22 and 1 rows. The counts 5, 6, 7 and 18, 19 lie around the first two
    // heights, 25 is one more than the ring holds, and 60 goes round it more than twice.
    for (int count : {0, 1, 5, 6, 7, 18, 19, 25, 60}) {
      const std::vector<std::string> entries = Entries(count);
      const Drawn everything = DrawEverything(panel.row1, panel.row2, entries);
      for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(::testing::Message() << "rows " << panel.row1 << "-" << panel.row2 << ", "
                                          << count << " entries, shown " << pattern.name);
        Shown shown(panel.row1, panel.row2);
        PacedBackend backend(pattern.due);
        shown.screen->backend = &backend;
        std::vector<int> shownAfter;
        {
          // The inner block ends the printer before the last checks, because its destructor draws
          // what is still held.
          EntryPrinter printer(shown.ctx);
          for (int i = 0; i < count; ++i) {
            const std::size_t frames = backend.frames.size();
            printer.Show(Purged(i), entries[static_cast<std::size_t>(i)]);
            if (backend.frames.size() > frames) shownAfter.push_back(i);
          }
        }
        // Each entry adds at most one index, so equal sizes mean that no Show() gave two frames
        // and that the destructor gave none. It also keeps the index into frames below in range.
        ASSERT_EQ(shownAfter.size(), backend.frames.size());
        for (std::size_t f = 0; f < shownAfter.size(); ++f) {
          EXPECT_TRUE(SameGrid(everything.after[static_cast<std::size_t>(shownAfter[f])],
                               backend.frames[f]))
              << "update after entry " << shownAfter[f];
        }
        EXPECT_TRUE(SameGrid(everything.last, shown.screen->grid)) << "when the printer goes";
        // This line takes the colour and cursor left behind, so it fails if the printer leaves
        // either different from plain printing.
        shown.screen->panels.PanelPrint(1, "NEXT");
        EXPECT_TRUE(SameGrid(everything.next, shown.screen->grid)) << "the panel's cursor";
        EXPECT_EQ(nullptr, shown.screen->held);
      }
    }
  }
}

// Settling after entry 9 empties the ring without a frame; the Show() after entry 30 must then add
// just the 21 entries held since, on top of what is already drawn.
TEST(EntryPrinterTest, TheScreenSettledOrShownMidScanHoldsEveryEntrySoFar) {
  const std::vector<std::string> entries = Entries(40);
  const Drawn everything = DrawEverything(10, 15, entries);
  Shown shown(10, 15);
  PacedBackend backend([](int) { return false; });
  shown.screen->backend = &backend;
  EntryPrinter printer(shown.ctx);
  for (int i = 0; i < 40; ++i) {
    printer.Show(Purged(i), entries[static_cast<std::size_t>(i)]);
    if (i == 9) {
      // As the error handler does before it draws its box.
      shown.screen->Settle();
      EXPECT_TRUE(SameGrid(everything.after[9], shown.screen->grid));
    }
    if (i == 30) {
      // The pattern never says an update is due, so this one frame comes from the forced show
      // alone.
      shown.screen->Show(true);
      ASSERT_EQ(1u, backend.frames.size());
      EXPECT_TRUE(SameGrid(everything.after[30], backend.frames[0]));
    }
  }
}

// The printer holds the views it is given: told that the reader's buffer changes, it copies
// the entries it holds, whose bytes the buffer then reuses.
TEST(EntryPrinterTest, EntriesHeldWhenTheReadersBufferChangesAreDrawnAsTheyWere) {
  const std::vector<std::string> entries = Entries(40);
  const Drawn everything = DrawEverything(10, 15, entries);
  Shown shown(10, 15);
  PacedBackend backend([](int) { return false; });
  shown.screen->backend = &backend;
  std::string buffer;
  {
    EntryPrinter printer(shown.ctx);
    // Called through the base class, the way a log reader knows the printer.
    BufferWatch& watch = printer;
    for (int i = 0; i < 40; ++i) {
      // Every few entries the buffer is refilled, as the reader's is, and overwritten.
      if (i % 7 == 0) {
        // The call must come before the bytes are overwritten. At entry 14 only entries 7 to 13
        // need copying, since entries 0 to 6 already point at their own slots; a slot used again
        // points into the buffer until the next call.
        watch.BeforeBufferChanges();
        std::fill(buffer.begin(), buffer.end(), '#');
        buffer.clear();
        buffer.reserve(4096);
      }
      // Seven entries of at most 148 bytes make 1036, well within the 4096 reserved, so appending
      // does not move the buffer and the views given since the last refill stay valid.
      const std::size_t at = buffer.size();
      buffer += entries[static_cast<std::size_t>(i)];
      printer.Show(Purged(i), std::string_view(buffer).substr(at));
    }
  }
  EXPECT_TRUE(SameGrid(everything.last, shown.screen->grid));
}

TEST(EntryPrinterTest, AScanEndedByTheCalendarLeavesEveryEntryJudgedOnTheScreen) {
  const std::vector<std::string> entries = Entries(23);
  const Drawn everything = DrawEverything(5, 22, entries);
  Shown shown(5, 22);
  PacedBackend backend([](int) { return false; });
  shown.screen->backend = &backend;
  // EndProgram leaves by throwing ProgramEnd, so the printer's destructor runs during unwinding.
  // That is the only drawing here: all 23 entries fit the ring, and the last 18 stay in the panel.
  try {
    EntryPrinter printer(shown.ctx);
    for (int i = 0; i < 23; ++i) printer.Show(Purged(i), entries[static_cast<std::size_t>(i)]);
    EndProgram(0, "Date2Julian: Year is less than 1583");
  } catch (const ProgramEnd&) {
  }
  EXPECT_TRUE(SameGrid(everything.last, shown.screen->grid));
}

TEST(EntryPrinterTest, AnEntryKeptUnjudgedStandsAfterItsOwnPrefixInTheKeptColour) {
  Shown shown(10, 15);
  PacedBackend backend([](int) { return false; });
  shown.screen->backend = &backend;
  {
    EntryPrinter printer(shown.ctx);
    printer.Show(true, "OLD");
    printer.ShowKept(" In progress, kept > ", "D,NODE H,12-25-2026,14:05,H000");
  }
  const Grid& grid = shown.screen->grid;
  // Position 4 in the text is column 5, the first inside the panel. The colours below are read at
  // column 6, as both prefixes begin with a blank.
  EXPECT_EQ(" Purge > OLD", grid.RowText(10).substr(4, 12));
  const std::string kept = " In progress, kept > D,NODE H,12-25-2026,14:05,H000";
  EXPECT_EQ(kept, grid.RowText(11).substr(4, kept.size()));
  EXPECT_EQ(MakeAttr(14, 0), grid.At(10, 6).attr);
  EXPECT_EQ(MakeAttr(11, 0), grid.At(11, 6).attr);
}

// DrawHeld() returns early while panel 7 is current and leaves its count alone, so the settle
// changes no cell and the entry stays held.
TEST(EntryPrinterTest, NothingIsDrawnIntoAnotherPanelOnTop) {
  Shown shown(10, 15);
  PacedBackend backend([](int) { return false; });
  shown.screen->backend = &backend;
  EntryPrinter printer(shown.ctx);
  printer.Show(true, "HELD");
  PanelSpec box;
  box.row1 = 11, box.col1 = 20, box.row2 = 13, box.col2 = 60;
  // A panel opened without settling the screen first: the held entry stays held.
  shown.screen->panels.PanelOpen(7, box);
  const Grid before = shown.screen->grid;
  shown.screen->Settle();
  EXPECT_TRUE(SameGrid(before, shown.screen->grid));
  // Closed before the printer goes, as its destructor draws only when the purge panel is current.
  shown.screen->panels.PanelClose(7);
}

}  // namespace
}  // namespace lorvant
