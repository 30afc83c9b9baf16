/*
 * Runs CopyFile on real files in a scratch folder and reads the gauge back from the screen frames
 * that a recording backend keeps. The fixture maps drive C: to that folder and fills the screen
 * with a pattern, so that a test can tell whether the panel left anything behind. Failures are
 * made with missing paths, full devices and a source cut short during the copy. The last tests,
 * like the one of CopyLine, call ScaleForGauge directly, without files or a screen.
 */
#include "commit/gauged_copy.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screen/status.h"
#include "support/host_files.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

using testing::Attrs;
using testing::RecordingBackend;
using testing::ScratchDir;
using testing::TestContext;

// Bytes of every value, in an order that shows a misplaced chunk.
std::string Bytes(std::size_t n) {
  std::string bytes(n, '\0');
  // 131 is odd, so its multiples run through all 256 values. The term i / 251 shifts the pattern,
  // so that it does not repeat every 256 bytes: byte 0 is 0 and byte 256 is 1.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) % 256);
  return bytes;
}

// What one progress step left on the screen: the percentage and the filled cells.
struct Step {
  int percent;
  int cells;
  bool operator==(const Step&) const = default;
};
}  // namespace

// GoogleTest finds this by the namespace of GaugeValues, so it has to stand in lorvant itself and
// not in the unnamed namespace.
void PrintTo(const GaugeValues& gauge, std::ostream* out) {
  *out << "{done " << gauge.done << ", total " << gauge.total << "}";
}

namespace {

// Step belongs to the unnamed namespace, so its printer is found here.
std::ostream& operator<<(std::ostream& out, const Step& step) {
  return out << step.percent << "%/" << step.cells;
}

class CopyFileTest : public ::testing::Test {
 protected:
  CopyFileTest() {
    t_.screen.backend = &backend_;
    t_.ctx.env.Set("LORVANT_DRIVES", "C=" + dir_.path());
    // The pattern is drawn before the grid is saved, so before_ is what ExpectScreenRestored
    // compares with.
    testing::FillPattern(t_.grid());
    before_ = t_.grid();
  }

  int16_t Copy(const std::string& source, const std::string& dest) {
    // 7 is neither of the results CopyFile gives, so a call that left result unset would fail both
    // the 0 and the -1 checks.
    int16_t result = 7;
    CopyFile(t_.ctx, source, dest, result);
    return result;
  }
  // The steps after the first frame, which shows the panel as opened.
  std::vector<Step> Steps() const {
    std::vector<Step> steps;
    for (std::size_t i = 1; i < backend_.frames.size(); ++i) {
      const Grid& frame = backend_.frames[i];
      // The filled cells are counted from the left up to the first that is not 0xB0, at most the
      // 49 of the gauge.
      int cells = 0;
      while (cells < 49 && frame.At(12, 15 + cells).ch == 0xB0) ++cells;
      // stoi skips leading blanks and stops at the first character after the digits, so the four
      // columns may hold a padded number.
      steps.push_back({std::stoi(frame.RowText(14).substr(35, 4)), cells});
    }
    return steps;
  }
  // The screen is as it was but for the blank status bar.
  void ExpectScreenRestored() {
    EXPECT_FALSE(t_.screen.panels.IsOpen(6));
    // Row 25 is left out because CopyFile clears the status line after every copy it has tried.
    for (int row = 1; row <= 24; ++row) {
      EXPECT_EQ(before_.RowText(row), t_.grid().RowText(row)) << "row " << row;
      EXPECT_EQ(Attrs(before_, row, 1, 80), Attrs(t_.grid(), row, 1, 80)) << "row " << row;
    }
    EXPECT_EQ(std::string(80, ' '), t_.Text(25));
    EXPECT_EQ("1F1F", Attrs(t_.grid(), 25, 1, 2));
  }

  ScratchDir dir_;
  TestContext t_;
  RecordingBackend backend_;
  Grid before_;
};

// A pass draws its first step with the Remaining of the pass before, and a last chunk that is not
// whole draws one step more. For 32770 bytes the second pass still has Remaining 32770 and shows
// 16383 of 16385, which is 100 %. Remaining then becomes 3, Done becomes 1 and the percentage
// falls to 0, while the cells already filled stay. For 65534 bytes the last chunk is whole, so
// there is no extra step.
TEST_F(CopyFileTest, ProgressStepsForEachSizeAndAByteForByteCopy) {
  struct Case {
    std::size_t size;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {0, {}},
      {1000, {{0, 0}, {0, 0}, {100, 49}}},             // one chunk: 0 % twice, then 100 %
      {32770, {{0, 0}, {100, 49}, {0, 49}, {0, 49}}},  // the last 3 bytes show Done = 1
      {65534, {{0, 0}, {50, 24}, {100, 49}}},          // two whole chunks
      {100000, {{0, 0}, {33, 16}, {66, 32}, {98, 48}, {98, 48}, {100, 49}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    // The backend collects frames over all cases, and Steps must see those of this copy only.
    backend_.frames.clear();
    std::string bytes = Bytes(c.size);
    std::string source = dir_.Write("src" + std::to_string(c.size), bytes);
    std::string dest = dir_ / ("dst" + std::to_string(c.size));
    // Counted before the copy and again after it, to show that both files were closed.
    int descriptors = testing::OpenDescriptors();
    EXPECT_EQ(0, Copy(source, dest));
    EXPECT_EQ(bytes, dir_.Read("dst" + std::to_string(c.size)));
    EXPECT_EQ(c.steps, Steps());
    ASSERT_FALSE(backend_.frames.empty());
    EXPECT_EQ("Status", backend_.frames.front().RowText(9).substr(36, 6));
    ExpectScreenRestored();
    EXPECT_EQ(descriptors, testing::OpenDescriptors());
  }
}

TEST_F(CopyFileTest, ACopyToAnotherFileSystemGivesTheSameBytesAndSteps) {
  // Between file systems the host may refuse to copy itself (copy_file_range): the same
  // chunks then go through the buffer.
  struct stat here {
  }, there{};
  // Two paths with the same st_dev are on one file system, where this test would only repeat the
  // copy above.
  if (::stat(dir_.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm on a file system of its own";
  }
  std::string source = dir_.Write("src", Bytes(100000));
  EXPECT_EQ(0, Copy(source, dir_ / "dst"));
  const std::vector<Step> inTheHost = Steps();
  backend_.frames.clear();
  std::string elsewhere = "/dev/shm/lorvant-copy-XXXXXX";
  // mkdtemp replaces the X's within the string, so elsewhere then holds the real folder name.
  ASSERT_NE(nullptr, mkdtemp(elsewhere.data()));
  // The destructor deletes the folder however the test ends; ScratchDir does not cover /dev/shm.
  struct Removed {
    std::string path;
    ~Removed() { std::filesystem::remove_all(path); }
  } removed{elsewhere};
  EXPECT_EQ(0, Copy(source, elsewhere + "/dst"));
  // The gauge counts chunks and not the copies beneath them. Inside the host the first chunk may
  // bring all 100000 bytes at once, and the steps must still be the same.
  EXPECT_EQ(inTheHost, Steps());
  std::ifstream copied(elsewhere + "/dst", std::ios::binary);
  EXPECT_EQ(Bytes(100000), std::string(std::istreambuf_iterator<char>(copied), {}));
  ExpectScreenRestored();
}

TEST_F(CopyFileTest, TheCopyLineNamesBothFilesCentredInLightRed) {
  dir_.Write("data/kept.new", Bytes(10));
  EXPECT_EQ(0, Copy("C:\\DATA\\KEPT.NEW", "C:\\DATA\\DOWNLOAD.TXT"));
  EXPECT_EQ(Bytes(10), dir_.Read("data/DOWNLOAD.TXT"));  // created with the name as built
  const Grid& frame = backend_.frames.back();
  // The panel's text is 60 columns wide and starts at column 10 of the row, which is offset 9 in
  // the string.
  EXPECT_EQ(CenterIn("Copying: C:\\DATA\\KEPT.NEW To: C:\\DATA\\DOWNLOAD.TXT", 60),
            frame.RowText(10).substr(9, 60));
  // 0C is light red on black, the colour ProgressStep sets before it prints the line.
  EXPECT_EQ("0C0C", Attrs(frame, 10, 20, 2));
}

TEST_F(CopyFileTest, ALongCopyLineIsCutInTheMiddleOfItsNamesNeverAtTheEnd) {
  std::string name = "data/" + std::string(40, 'n');
  std::string source = dir_.Write(name, "x");
  std::string dest = dir_ / "out";
  EXPECT_EQ(0, Copy(source, dest));
  const Grid& frame = backend_.frames.back();
  const std::string shown = frame.RowText(10).substr(9, 60);
  EXPECT_EQ(shown, CopyLine(source, dest, 60));
  EXPECT_EQ(shown.size(), 60u);
  EXPECT_NE(shown.find("..."), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(56), "/out") << "both names keep their ends";
  // "Copying: " takes 9 columns, then come the first 10 characters of the source and "...", so its
  // last 10 begin at offset 22. The two fixed texts take 14 of the 60 columns, and the other 46
  // are halved.
  EXPECT_EQ(shown.find("nnnnnnnnnn To: /tmp/"), 22u) << "23 columns each";
  // The panel's right border follows directly after the 60 columns, so a line that was too long
  // would overwrite it.
  EXPECT_EQ("\xBA", frame.RowText(10).substr(69, 1));
}

TEST_F(CopyFileTest, TheCopyLineGivesTheNamesOfItsCaption) {
  std::string source = dir_.Write("x.new", "x");
  // The caption changes only what is shown. The bytes still go to the path given to Copy.
  t_.screen.copyCaption = CopyCaption{"C:\\PCB\\DOWNLOAD.NEW", "C:\\PCB\\DOWNLOAD.TXT"};
  EXPECT_EQ(0, Copy(source, dir_ / "tmp.lorvant-XXXXXX"));
  EXPECT_EQ(CenterIn("Copying: C:\\PCB\\DOWNLOAD.NEW To: C:\\PCB\\DOWNLOAD.TXT", 60),
            backend_.frames.back().RowText(10).substr(9, 60));
}

// In 40 columns the fixed texts leave 26, a half of 13. The 9 characters of C:\DL.TXT fit in that
// half, so the source gets the other 17: 7 from its start, the dots and 7 from its end.
TEST(CopyLineTest, EachNameKeepsItsShareAndItsEnds) {
  struct Case {
    const char *source, *dest;
    int width;
    const char* line;
  } cases[] = {
      {"C:\\A.NEW", "C:\\A.TXT", 60, "Copying: C:\\A.NEW To: C:\\A.TXT"},
      // Both long: 23 columns each, the start and the end of each kept.
      {"/srv/dosbox/c/PCB/MAIN/NODE1/DOWNLOAD.NEW", "/srv/dosbox/c/PCB/MAIN/NODE1/DOWNLOAD.TXT", 60,
       "Copying: /srv/dosbo...WNLOAD.NEW To: /srv/dosbo...WNLOAD.TXT"},
      // A short one stays whole; the long one takes the rest.
      {"/srv/dosbox/c/PCB/MAIN/NODE1/DOWNLOAD.NEW", "C:\\DL.TXT", 40,
       "Copying: /srv/do...OAD.NEW To: C:\\DL.TXT"},
  };
  for (const Case& c : cases) {
    const std::string line = CopyLine(c.source, c.dest, c.width);
    EXPECT_EQ(line, c.line);
    EXPECT_LE(line.size(), static_cast<std::size_t>(c.width));
  }
}

// Dest is written over from its start and not cut, so 10 bytes over 50 leave the last 40 as they
// were. A caller that wants an exact copy has to give a Dest no longer than the source.
TEST_F(CopyFileTest, ALongerDestKeepsItsBytesBeyondTheSource) {
  std::string source = dir_.Write("short", "0123456789");
  std::string dest = dir_.Write("long", std::string(50, 'z'));
  EXPECT_EQ(0, Copy(source, dest));
  EXPECT_EQ("0123456789" + std::string(40, 'z'), dir_.Read("long"));
}

// CopyFile returns before it makes a Copy, so Dest is not created, no frame is shown and even the
// status line in row 25 keeps its pattern.
TEST_F(CopyFileTest, AMissingSourceShowsNothingAndOpensNothing) {
  EXPECT_EQ(-1, Copy(dir_ / "missing", dir_ / "dest"));
  EXPECT_EQ(-1, Copy("C:\\NOWHERE\\MISSING.TXT", dir_ / "dest"));
  EXPECT_EQ(-1, Copy("", dir_ / "dest"));
  EXPECT_EQ(-1, Copy(dir_.path(), dir_ / "dest"));  // a directory is no file
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dest"));
  EXPECT_TRUE(backend_.frames.empty());
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(before_.RowText(row), t_.grid().RowText(row)) << "row " << row;
  }
}

// Dest is opened before the panel, so these copies fail with no panel on the screen. CopyFile
// clears the status line and closes the panel all the same.
TEST_F(CopyFileTest, ADestThatCannotBeOpenedIsAFailureAndTheProgramGoesOn) {
  std::string source = dir_.Write("src", Bytes(100));
  EXPECT_EQ(-1, Copy(source, dir_ / "no/such/folder/dest"));
  EXPECT_EQ(-1, Copy(source, "Q:\\UNMAPPED.TXT"));
  EXPECT_EQ(Bytes(100), dir_.Read("src"));
  ExpectScreenRestored();
}

// /dev/full can be opened, but every write to it fails with "no space left", so the failure comes
// in the middle of the copy, with the panel open.
TEST_F(CopyFileTest, ADestOnAFullDeviceIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  std::string source = dir_.Write("src", Bytes(40000));
  int descriptors = testing::OpenDescriptors();
  EXPECT_EQ(-1, Copy(source, "/dev/full"));
  ExpectScreenRestored();
  EXPECT_EQ(descriptors, testing::OpenDescriptors());
}

// A 64 KiB tmpfs of the test's own, unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(std::string path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_);
    // Without the right to mount, this leaves mounted_ false: the test skips and the destructor
    // unmounts nothing.
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while something still uses it. The disk is a
    // local of the test, so this happens before the fixture deletes its scratch folder.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(CopyFileTest, ADestOnAFullDiskKeepsWhatWasWrittenAndReportsFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  SmallDisk disk(dir_ / "full");
  if (!disk.mounted()) GTEST_SKIP() << "could not mount a tmpfs";
  std::string bytes = Bytes(200000);
  std::string source = dir_.Write("src", bytes);
  EXPECT_EQ(-1, Copy(source, dir_ / "full/dest"));
  std::string partial = dir_.Read("full/dest");
  EXPECT_GT(partial.size(), 0u);
  // How much fits in 64 KiB besides the file system's own needs is not fixed, so the test asks
  // only for a true beginning of the source.
  EXPECT_LT(partial.size(), bytes.size());
  EXPECT_EQ(bytes.substr(0, partial.size()), partial);
  ExpectScreenRestored();
}

// Shortens the source when the copy shows its screen for the nth time.
class ShrinkingBackend : public RecordingBackend {
 public:
  void Show(const Grid& grid, bool force) override {
    RecordingBackend::Show(grid, force);
    // The count is compared for equality, so the file is cut once. With at left at 0 it is never
    // cut, as the first call already counts 1.
    if (++shows_ == at) std::filesystem::resize_file(path, length);
  }
  std::string path;
  std::uintmax_t length = 0;
  int at = 0;

 private:
  int shows_ = 0;
};

TEST_F(CopyFileTest, ASourceThatShrinksUnderTheCopyIsAFailureNotASuccess) {
  ShrinkingBackend backend;
  t_.screen.backend = &backend;
  backend.path = dir_.Write("src", Bytes(100000));
  backend.length = 40000;
  // Frame 1 is the open panel, frame 2 the step before the first chunk and frame 3 the step after
  // it. Remaining is then 40000 - 32767 = 7233, which is counted as copied. The next pass finds
  // Remaining 0 with copied_ still below the 100000 measured at the start, and throws.
  backend.at = 3;  // after the first chunk
  EXPECT_EQ(-1, Copy(backend.path, dir_ / "dest"));
  // Dest keeps what was written: the bytes go ahead of the gauge's chunks inside the host, so
  // it may hold more than the chunks done, never other bytes.
  std::string dest = dir_.Read("dest");
  ASSERT_GE(dest.size(), 40000u);
  EXPECT_EQ(Bytes(40000), dest.substr(0, 40000));
  ExpectScreenRestored();
}

// Most lengths stand on both sides of a band's edge: 521000 / 16 gives 32562, and one byte more is
// divided by 32 and gives 16281. ScaleForGauge does not check that its three values agree, so a
// case may pair any Remaining with any length. An empty file has Total 1, which keeps the gauge
// from dividing by 0.
TEST(GaugeScaleTest, FollowsTheBandsOfTheTable) {
  struct Case {
    int64_t length, copied, remaining;
    GaugeValues expected;
  };
  const Case cases[] = {
      {1, 0, 0, {0, 1}},
      {32000, 16000, 0, {16000, 32000}},
      {32001, 0, 0, {1, 16000}},  // Remaining 0 or up to 4: Done is 1
      {32001, 20000, 4, {1, 16000}},
      {32001, 20000, 5, {10000, 16000}},
      {64000, 64000, 32767, {32000, 32000}},
      {64001, 32767, 0, {5461, 10666}},  // divided by 6
      {100000, 98301, 1699, {16383, 16666}},
      {128000, 0, 3, {0, 21333}},  // Remaining counts only in the band of 2
      {128001, 0, 0, {0, 16000}},
      {256000, 256000, 0, {32000, 32000}},
      {256001, 0, 0, {0, 16000}},
      {521000, 0, 0, {0, 32562}},
      {521001, 0, 0, {0, 16281}},
      {1042001, 0, 0, {0, 16281}},
      {2084001, 0, 0, {0, 16281}},
      {4168001, 0, 0, {0, 16281}},
      {8336001, 0, 0, {0, 16281}},
      {16672001, 0, 0, {0, 16281}},
      {33344000, 0, 0, {0, 32562}},
      {33344001, 0, 0, {0, 16281}},  // divided by 2048
      {67106816, 67106816, 0, {32767, 32767}},
      {67108863, 0, 0, {0, 32767}},  // still below 32,768 with 2048
      {67108864, 0, 0, {0, 16384}},  // then 4096
      {0, 0, 0, {0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, ScaleForGauge(c.length, c.copied, c.remaining))
        << c.length << " " << c.copied << " " << c.remaining;
  }
}

TEST(GaugeScaleTest, StaysTrueForFilesOfManyGigabytes) {
  // The first length is one byte above the largest that the table test divides by 2048. For 1 <<
  // 62 the divisor has doubled up to 1 << 48.
  for (int64_t length : {int64_t{67106817}, int64_t{1} << 31, int64_t{5'000'000'000},
                         int64_t{4} << 40, int64_t{1} << 62}) {
    for (int64_t copied : {int64_t{0}, length / 3, length / 2, length - 1, length}) {
      GaugeValues gauge = ScaleForGauge(length, copied, length - copied);
      // The divisor doubles only while Total would be 32,768 or more, so the first one that fits
      // leaves at least half of that.
      EXPECT_GE(gauge.total, 16384) << length;  // at least 14 bits of resolution
      EXPECT_LE(gauge.done, gauge.total) << length;
      double shown = static_cast<double>(gauge.done) / gauge.total;
      double actual = static_cast<double>(copied) / static_cast<double>(length);
      // Done and Total are both rounded down, each by less than one unit. With a Total of 16384 or
      // more, the fraction shown is off by less than 1/16384.
      EXPECT_NEAR(actual, shown, 1.0 / 16384) << length << " " << copied;
    }
  }
}

}  // namespace
}  // namespace lorvant
