/*
 * Drives HeadlessBackend with CP437 bytes and compares the exact text it writes. The fixture sends
 * output to a memory stream, paints a Grid cell by cell, and reads back all that was printed so
 * far. Expected strings are UTF-8, except in the ASCII case, which builds its own stream.
 */
#include "app/headless_backend.h"

#include <stdio.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

namespace lorvant {
namespace {

// A headless backend printing into memory.
class HeadlessBackendTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: buffer_ and size_ must come before stream_, or
  // their initialisers would overwrite what open_memstream stored, and stream_ before backend_,
  // which takes it.
  HeadlessBackendTest() : stream_(open_memstream(&buffer_, &size_)), backend_(stream_) {}
  ~HeadlessBackendTest() override {
    std::fclose(stream_);
    std::free(buffer_);
  }

  std::string Printed() {
    // open_memstream brings buffer_ and size_ up to date only on a flush or close.
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

  void Put(int row, int col, std::string_view text, uint8_t attr = 0x07) {
    for (char c : text) grid_.At(row, col++) = Cell{static_cast<uint8_t>(c), attr};
  }

  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
  HeadlessBackend backend_;
  Grid grid_;
};

TEST_F(HeadlessBackendTest, ReportPrintsTrimmedUtf8LinesAndSkipsBlankOnes) {
  backend_.Report("            Ziping C:\\PCB\\1221TXT.001            ");
  backend_.Report(std::string(80, ' '));  // a cleared status line
  backend_.Report("");
  backend_.Report("\xC9\xCD\xBB Caf\x82 \xB0\xB1\xB2");
  backend_.Report("Log line \x1B[2J with a control byte");
  EXPECT_EQ(Printed(),
            "Ziping C:\\PCB\\1221TXT.001\n"
            "╔═╗ Café ░▒▓\n"
            "Log line ←[2J with a control byte\n");
}

TEST(HeadlessAsciiTest, FramesBecomePlusMinusAndBarAndTheRestAQuestionMark) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  {
    HeadlessBackend backend(stream, AccountCharset::kAscii);
    Grid grid;
    grid.Put(2, 3, "\xC9\xCD\xD1\xBB \xDA\xC4\xC2\xBF", 0x07);
    // The literal is split because C, a and f are hex digits: unsplit, the escape \xB3 would
    // swallow "Caf".
    grid.Put(3, 3,
             "\xBA \xB3\xBA \xB3"
             "Caf\x82\xB3 \xB0\xB1\xB2\xDB",
             0x07);
    grid.Put(4, 3, "\xC8\xCD\xCF\xBC \xC0\xC4\xC1\xD9", 0x07);
    backend.Report("Log line \x1B[2J \x01 end");
    backend.Finish(grid);
    backend.Summary("lorpurge: exit=10");
  }
  std::fclose(stream);
  EXPECT_EQ(std::string(buffer, size),
            "Log line ?[2J ? end\n"
            "\n"
            "  +-++ +-++\n"
            "  | || |Caf?| .:%#\n"
            "  +-++ +-++\n"
            "lorpurge: exit=10\n");
  std::free(buffer);
}

TEST_F(HeadlessBackendTest, NothingIsDrawnAndNothingWaits) {
  Put(1, 1, "drawn");
  backend_.Show(grid_, true);
  backend_.Show(grid_, false);
  backend_.Bell();
  backend_.SuspendForChild();
  backend_.ResumeAfterChild();
  EXPECT_EQ(backend_.PollKey(), std::nullopt);
  PointerState mouse = backend_.PollMouse();
  EXPECT_FALSE(mouse.left || mouse.right);
  EXPECT_EQ(Printed(), "");
}

TEST_F(HeadlessBackendTest, FinishPrintsTheRowsWithSomethingToReadOnce) {
  Put(1, 1, "  Lorvantool v1.0   Purge Caller(x) Log  ", 0x1F);
  Put(9, 4, "\xC9\xCD\xCD\xBB");
  Put(10, 4, "\xBA  \xBA   ");
  Put(11, 4, "\xC8\xCD\xCD\xBC");
  backend_.Report("Ziping 1221LOG.001");
  backend_.Finish(grid_);
  // Returns at finished_. Without that flag the panel would print again, since PrintScreen does
  // not add its rows to reported_.
  backend_.Finish(grid_);
  EXPECT_EQ(Printed(),
            "Ziping 1221LOG.001\n"
            "\n"
            "  Lorvantool v1.0   Purge Caller(x) Log\n"
            "   ╔══╗\n"
            "   ╚══╝\n");  // the empty row inside the frame is left out
}

TEST_F(HeadlessBackendTest, FinishLeavesOutAScreenWhoseLinesWereAllReported) {
  // Trimming the corner, line and blanks at both ends leaves "Error 53", which equals the reported
  // line. Both rows match, so not even the separating blank line is written.
  Put(5, 10, "\xDA\xC4 Error 53 \xC4\xBF");
  Put(6, 10, "\xB3 File not found \xB3");
  backend_.Report("Error 53");
  backend_.Report("   File not found   ");
  backend_.Finish(grid_);
  EXPECT_EQ(Printed(), "Error 53\nFile not found\n");
}

TEST_F(HeadlessBackendTest, FinishPrintsTheWholePanelWhenOneLineIsNew) {
  Put(5, 10, "\xDA\xC4 Error 53 \xC4\xBF");
  Put(6, 10, "\xB3 File not found \xB3");
  // Row 6 is still unreported, so the screen prints. Row 5 has been reported but prints too,
  // because HasFrame keeps rows that carry a frame.
  backend_.Report("Error 53");
  backend_.Finish(grid_);
  EXPECT_EQ(Printed(),
            "Error 53\n\n"
            "         ┌─ Error 53 ─┐\n"
            "         │ File not found │\n");
}

TEST_F(HeadlessBackendTest, ScreenWordsLeaveOutFramesShadesAndBlanks) {
  Put(1, 1, "  Lorvantool v1.0  ", 0x1F);
  Put(3, 1, "\xB0\xB0\xB0\xB0\xB0");
  // Only the ends are stripped: 0x82 lies below 0xB0, so trimming stops there and the word
  // survives.
  Put(5, 10, "\xB0\xC9\xCD \x82t\x82 \xCD\xBB\xB0");
  Put(6, 10, "\xBA  Total Lines Purged  :12  \xBA\xB0\xB0");
  EXPECT_EQ(ScreenWords(grid_),
            (std::vector<std::string>{"Lorvantool v1.0", "été", "Total Lines Purged  :12"}));
}

TEST_F(HeadlessBackendTest, AnEmptyScreenPrintsNothing) {
  // AllReported holds for a grid without text, so PrintScreen returns early.
  backend_.Finish(grid_);
  EXPECT_EQ(Printed(), "");
}

}  // namespace
}  // namespace lorvant
