/*
 * Runs real copies between files in a temporary directory and checks the outcome three ways: the
 * result code, the bytes that reached the destination, and the frames the gauge drew on the way. A
 * recording backend stands in for the terminal, so the frames it keeps give the percentages and
 * bar of each progress step. The fixture takes a picture of the screen before the copy, and the
 * tests compare the screen afterwards with it. The last test checks the gauge arithmetic alone,
 * without files or a screen.
 */
#include "screen/copy_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/grid_checks.h"
#include "support/screen_text.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
// 1, so misplaced data shows up. A byte depends on its position alone, so Bytes(10) is also the
// start of any longer result.
std::string Bytes(std::size_t n) {
  std::string data(n, '\0');
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return data;
}

void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The percentage shown at row 14 from column 36, as a number.
int PercentShown(const Grid& grid) {
  // Columns count from 1 and substr from 0, hence 35 for column 36. atoi skips leading blanks and
  // gives 0 for text without a number, so a missing percentage also reads as 0.
  const std::string text = grid.RowText(14).substr(35, 4);
  return std::atoi(text.c_str());
}

// Counts the unbroken run of filled cells from column 15 of row 12; 49 is the bar's full width in
// CopyFile.
int CellsShown(const Grid& grid) {
  int n = 0;
  while (n < 49 && grid.At(12, 15 + n).ch == 0xB0) ++n;
  return n;
}

class CopyFileTest : public ::testing::Test {
 protected:
  CopyFileTest() {
    // mkdtemp writes the chosen name into this array, so it cannot be a string constant.
    char pattern[] = "/tmp/lorvant-copy-XXXXXX";
    dir = ::mkdtemp(pattern);
    t.screen.backend = &backend;
    // Maps drive C: to the temporary directory, which lets a test name its files by DOS paths.
    t.ctx.env.Set("LORVANT_DRIVES", "C=" + dir.string());
    before = t.grid();
  }
  ~CopyFileTest() override { fs::remove_all(dir); }

  int16_t Copy(const std::string& source, const std::string& dest) {
    // Neither 0 nor -1, so a CopyFile that left result unset would fail the checks.
    int16_t result = 7;
    CopyFile(t.ctx, source, dest, result);
    return result;
  }
  std::vector<int> Percentages() const {
    std::vector<int> shown;
    for (const Grid& frame : backend.frames) shown.push_back(PercentShown(frame));
    return shown;
  }
  // Holds after success and after a failure past the source check, since CopyFile clears the
  // status line and closes handle 6 on both paths. Rows 1 to 24 are compared by characters only,
  // not by colours.
  void ExpectClosedAndCleared() {
    EXPECT_FALSE(t.screen.panels.IsOpen(6));
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(t.Text(row), before.RowText(row));
    EXPECT_EQ(t.Text(25), std::string(80, ' '));
    EXPECT_EQ(t.grid().At(25, 1).attr, MakeAttr(15, 1));
  }

  fs::path dir;
  testing::TestContext t;
  testing::RecordingBackend backend;
  Grid before;
};

// With 32,770 bytes the divisor is 2: after one chunk the gauge is 16,383 of 16,385, shown as 100.
// The 3 bytes left then force Done to 1, so the percentage drops to 0 while the bar stays at 49
// cells.
TEST_F(CopyFileTest, PassesAndGaugeBySize) {
  struct Case {
    std::size_t size;
    std::vector<int> percentages;  // one per progress step
    int cellsAtEnd;
  };
  const Case cases[] = {
      {0, {}, 0},
      // The last chunk of 3 bytes: the 32,001 to 64,000 band reports Done = 1.
      {32'770, {0, 100, 0, 0}, 49},
      {65'534, {0, 50, 100}, 49},
      // 3 x 32,767 + 1,699 bytes, Total = 100,000 div 6.
      {100'000, {0, 33, 66, 98, 98, 100}, 49},
      {1'000, {0, 0, 100}, 49},
  };
  for (const Case& c : cases) {
    backend.frames.clear();
    const std::string data = Bytes(c.size);
    WriteFile(dir / "source.dat", data);
    // CopyFile does not truncate, so the 1,000-byte case would otherwise keep the tail of the
    // 100,000-byte one.
    fs::remove(dir / "dest.dat");
    EXPECT_EQ(Copy((dir / "source.dat").string(), (dir / "dest.dat").string()), 0);
    EXPECT_EQ(ReadFile(dir / "dest.dat"), data) << c.size;
    EXPECT_EQ(Percentages(), c.percentages) << c.size;
    // An empty source makes no pass and draws no frame, and back() needs at least one.
    if (!backend.frames.empty()) {
      EXPECT_EQ(CellsShown(backend.frames.back()), c.cellsAtEnd) << c.size;
    }
    ExpectClosedAndCleared();
  }
}

TEST_F(CopyFileTest, ShowsBothNamesCentredInTheStatusPanel) {
  WriteFile(dir / "kept.dat", Bytes(10));
  EXPECT_EQ(Copy("C:\\KEPT.DAT", "C:\\CALLER"), 0);
  ASSERT_FALSE(backend.frames.empty());
  const Grid& shown = backend.frames.front();
  // The panel's interior is columns 10 to 69. The text is 34 characters long, which leaves 13
  // blanks on either side of the 60.
  EXPECT_EQ(shown.RowText(10).substr(9, 60),
            std::string(13, ' ') + "Copying: C:\\KEPT.DAT To: C:\\CALLER" + std::string(13, ' '));
  EXPECT_EQ(shown.At(10, 20).attr, MakeAttr(12, 0));
  EXPECT_EQ(shown.RowText(9).substr(35, 8), " Status ");
  EXPECT_EQ(ReadFile(dir / "CALLER"), Bytes(10));
}

TEST_F(CopyFileTest, LongNamesAreCutAtThePanelEdge) {
  const std::string name = std::string(50, 'n') + ".dat";
  WriteFile(dir / name, Bytes(5));
  EXPECT_EQ(Copy((dir / name).string(), (dir / "d").string()), 0);
  const std::string row = backend.frames.front().RowText(10);
  EXPECT_EQ(row.substr(9, 9), "Copying: ");
  // Column 70 is the right border, which an overlong line must not overwrite.
  EXPECT_EQ(row.substr(69, 1), "\xBA");
}

TEST_F(CopyFileTest, MissingSourceShowsNothingAndOpensNothing) {
  EXPECT_EQ(Copy((dir / "absent").string(), (dir / "dest.dat").string()), -1);
  EXPECT_FALSE(fs::exists(dir / "dest.dat"));
  EXPECT_TRUE(backend.frames.empty());
  // The whole screen must match, status line included, because CopyFile returns before it touches
  // either.
  EXPECT_TRUE(testing::SameScreen(t.grid(), before));
}

TEST_F(CopyFileTest, DestIsNotTruncatedFirst) {
  WriteFile(dir / "source.dat", "short");
  WriteFile(dir / "dest.dat", "0123456789");
  EXPECT_EQ(Copy((dir / "source.dat").string(), (dir / "dest.dat").string()), 0);
  EXPECT_EQ(ReadFile(dir / "dest.dat"), "short56789");
}

// The open fails before the panel is opened, so the cleanup has to cope with a handle that is
// already closed.
TEST_F(CopyFileTest, DestThatCannotBeOpenedFails) {
  WriteFile(dir / "source.dat", "data");
  EXPECT_EQ(Copy((dir / "source.dat").string(), (dir / "no" / "such" / "dir").string()), -1);
  ExpectClosedAndCleared();
}

TEST_F(CopyFileTest, FullDeviceFails) {
  // On Linux, writes to /dev/full fail for want of space, and the copy has to report that as -1.
  WriteFile(dir / "source.dat", Bytes(40'000));
  EXPECT_EQ(Copy((dir / "source.dat").string(), "/dev/full"), -1);
  ExpectClosedAndCleared();
}

TEST_F(CopyFileTest, FullDiskFailsAndKeepsThePartialDest) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path small = dir / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const std::string data = Bytes(200'000);
  WriteFile(dir / "source.dat", data);
  const int16_t result = Copy((dir / "source.dat").string(), (small / "dest.dat").string());
  // Read before the unmount, which takes the file out of reach; the unmount in turn has to precede
  // the fixture's remove_all, which cannot delete a mount point in use.
  const std::string written = ReadFile(small / "dest.dat");
  ::umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(result, -1);
  // The first chunk of 32,767 bytes fits in 64k, so something must have been written, and it must
  // be an exact prefix of the source.
  EXPECT_GT(written.size(), 0u);
  EXPECT_LT(written.size(), data.size());
  EXPECT_EQ(written, data.substr(0, written.size()));
  ExpectClosedAndCleared();
}

TEST_F(CopyFileTest, SourceThatShrinksUnderTheCopyFails) {
  // The backend cuts the source down when the gauge is first shown: what the copy then
  // finds is not the file it set out to copy, and it must not report success.
  struct Shrinking : testing::RecordingBackend {
    fs::path source;
    void Show(const Grid& grid, bool force) override {
      // No frame is recorded yet at the first call, so the cut happens once, after CopyChunks has
      // noted a size of 100,000. The first pass then copies the 10 bytes left, and the second
      // finds nothing remaining and throws.
      if (frames.empty()) fs::resize_file(source, 10);
      RecordingBackend::Show(grid, force);
    }
  } shrinking;
  shrinking.source = dir / "source.dat";
  t.screen.backend = &shrinking;
  WriteFile(dir / "source.dat", Bytes(100'000));
  EXPECT_EQ(Copy((dir / "source.dat").string(), (dir / "dest.dat").string()), -1);
  EXPECT_EQ(ReadFile(dir / "dest.dat"), Bytes(10));
  ExpectClosedAndCleared();
}

// The lengths sit mostly at band edges, where an off-by-one in the table would show: 32,000 is
// divided by 1 but 32,001 by 2. Past the table, 5,000,000,000 needs a divisor of 262,144 to come
// under 32,768, which gives 19,073.
TEST(GaugeScaleTest, DivisorsByLengthBand) {
  struct Case {
    int64_t length, copied, remaining;
    GaugeValues expected;
  };
  const Case cases[] = {
      {32'000, 16'000, 100, {16'000, 32'000}},
      {32'001, 20'000, 100, {10'000, 16'000}},
      {64'000, 32'767, 5, {16'383, 32'000}},
      {64'000, 64'000, 4, {1, 32'000}},      // Remaining of 4 or less reads as 1
      {64'000, 0, 0, {1, 32'000}},           // before the first chunk too
      {64'001, 32'767, 3, {5'461, 10'666}},  // divisor 6, not 4
      {128'000, 128'000, 0, {21'333, 21'333}},
      {128'001, 0, 0, {0, 16'000}},
      {256'001, 0, 0, {0, 16'000}},
      {521'001, 0, 0, {0, 16'281}},
      {1'042'001, 0, 0, {0, 16'281}},
      {2'084'001, 0, 0, {0, 16'281}},
      {4'168'001, 0, 0, {0, 16'281}},
      {8'336'001, 0, 0, {0, 16'281}},
      {16'672'001, 0, 0, {0, 16'281}},
      {33'344'000, 33'344'000, 0, {32'562, 32'562}},
      {33'344'001, 0, 0, {0, 16'281}},
      {67'106'816, 67'106'816, 0, {32'767, 32'767}},
      {67'108'864, 67'108'864, 0, {16'384, 16'384}},  // past the table the divisor doubles
      {5'000'000'000, 2'500'000'000, 0, {9'536, 19'073}},
      {int64_t{1} << 40, int64_t{1} << 39, 0, {8'192, 16'384}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleForGauge(c.length, c.copied, c.remaining), c.expected) << c.length;
  }
}

}  // namespace
}  // namespace lorvant
