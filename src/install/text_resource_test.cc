/*
 * Exercises opening and reading Lorvant.dat on real files, in a scratch copy of the sample
 * installation that LORVANT points to. Tests of the record layout overwrite the file with known
 * bytes before opening it, and tests of the failure path delete it and read the notice from the
 * context's screen text. The fixture's context carries the open channel from the open to the
 * reads, so each test starts with none of another's state.
 */
#include "install/text_resource.h"

#include <gtest/gtest.h>

#include "install/sample_files.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"
#include "system/exit_codes.h"
#include "system/trim.h"

namespace lorvant {
namespace {

using testing::ExitCode;
using testing::ScratchDir;
using testing::WriteHostFile;

class TextResourceTest : public ::testing::Test {
 protected:
  TextResourceTest() {
    testing::CopySampleInstall(dir());
    t_.ctx.env = Environment({"LORVANT=" + dir()});
  }
  std::string dir() const { return tmp_ / "lor"; }
  // A file whose records hold their own number ("record 1", "record 2", ...).
  void WriteNumberedRecords(int count) {
    // The 69 leading bytes put record 1 at offset 69. With count 210 the file has 14769 bytes, and
    // record 210 fills offsets 14699 to 14768, its very end.
    std::string bytes(70 * static_cast<std::size_t>(count) + 69, '.');
    for (int n = 1; n <= count; ++n) {
      std::string text = "record " + std::to_string(n);
      text.resize(70, ' ');
      bytes.replace(70 * static_cast<std::size_t>(n) - 1, 70, text);
    }
    WriteHostFile(dir() + "/Lorvant.dat", bytes);
  }

  // Declared before t_ and so destroyed after it: the context goes away while its directory is
  // still there.
  ScratchDir tmp_;
  testing::TestContext t_;
};

TEST_F(TextResourceTest, RecordNStartsAtByteOffset70NMinus1) {
  WriteNumberedRecords(210);
  OpenTextResourceFile(t_.ctx);
  EXPECT_EQ("record 1", ReadTextRecord(t_.ctx, 1));
  EXPECT_EQ("record 204", ReadTextRecord(t_.ctx, 204));
  EXPECT_EQ("record 210", ReadTextRecord(t_.ctx, 210));
  EXPECT_EQ(1, t_.ctx.err.OpenFileCode);
}

TEST_F(TextResourceTest, Record204IsReadFromOffset14279) {
  // 70 x 204 - 1 = 14279, and the file ends with that record. A read starting one byte early would
  // return "#204".
  std::string bytes(14279 + 70, '#');
  bytes.replace(14279, 70, std::string("204") + std::string(67, ' '));
  WriteHostFile(dir() + "/Lorvant.dat", bytes);
  OpenTextResourceFile(t_.ctx);
  EXPECT_EQ("204", ReadTextRecord(t_.ctx, 204));
}

TEST_F(TextResourceTest, OnlyTrailingBlanksAreRemoved) {
  std::string bytes(69, ' ');
  // Seven characters and 63 blanks fill the 70 bytes. The tab survives because the reader trims
  // spaces alone.
  bytes += std::string("  text\t") + std::string(63, ' ');
  WriteHostFile(dir() + "/Lorvant.dat", bytes);
  OpenTextResourceFile(t_.ctx);
  EXPECT_EQ("  text\t", ReadTextRecord(t_.ctx, 1));
  // Past the end of the file a record is empty.
  EXPECT_EQ("", ReadTextRecord(t_.ctx, 5));
}

TEST_F(TextResourceTest, SampleInstallationHoldsTheNoticeTexts) {
  OpenTextResourceFile(t_.ctx);
  for (int record : {49, 87, 102, 211, 212, 213, 214}) {
    const std::string text = ReadTextRecord(t_.ctx, record);
    EXPECT_FALSE(text.empty()) << record;
    EXPECT_LE(text.size(), 61u) << record;
  }
  // Record 211 had text, so record 100 lies inside the file and is empty because it is blank, not
  // because the file ended.
  EXPECT_EQ("", ReadTextRecord(t_.ctx, 100));
}

TEST_F(TextResourceTest, ReopeningClosesThePreviousChannel) {
  ConnectTextResource(t_.ctx);
  t_.ctx.texts.Open();
  const int fd = t_.ctx.channels.Get(kTextResourceChannel)->fd();
  t_.ctx.texts.Open();
  EXPECT_TRUE(t_.ctx.channels.IsOpen(kTextResourceChannel));
  // One descriptor in use, not two: the new open reuses the number the old one freed.
  EXPECT_EQ(fd, t_.ctx.channels.Get(kTextResourceChannel)->fd());
  EXPECT_EQ(ReadTextRecord(t_.ctx, 102), t_.ctx.texts.Record(102));
}

TEST_F(TextResourceTest, MissingFileIsNamedAndEndsTheRun) {
  std::filesystem::remove(dir() + "/Lorvant.dat");
  EXPECT_EQ(kExitInstallation, ExitCode([&] { OpenTextResourceFile(t_.ctx); }));
  EXPECT_EQ("Lorvantool Text File Not Found!", TrimBlanks(t_.Text(1)));
  EXPECT_EQ("File name : " + UpperCase(dir()) + "/Lorvant.dat", TrimBlanks(t_.Text(2)));
  EXPECT_EQ("Exiting", TrimBlanks(t_.Text(3)));
  // A failed open must not leave an empty Lorvant.dat behind.
  EXPECT_FALSE(testing::HostFileExists(dir() + "/Lorvant.dat"));
}

TEST_F(TextResourceTest, EmptyHomeDirNamesTheBareFile) {
  // No LORVANT and no PATH: the current directory, which holds no Lorvant.opt here either,
  // so run from the installation itself.
  t_.ctx.env = Environment();
  std::filesystem::remove(dir() + "/Lorvant.dat");
  // The current directory belongs to the whole process, so it is put back before the checks.
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir());
  const int code = ExitCode([&] { OpenTextResourceFile(t_.ctx); });
  std::filesystem::current_path(saved);
  EXPECT_EQ(kExitInstallation, code);
  EXPECT_EQ("File name : Lorvant.dat", TrimBlanks(t_.Text(2)));
}

}  // namespace
}  // namespace lorvant
