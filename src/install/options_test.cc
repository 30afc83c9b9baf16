/*
 * Checks option-bit reading, option loading and the configuration check against a fresh copy of
 * the sample installation in a scratch directory. The cases edit, shorten or remove Lorvant.opt or
 * Lorvant.cfg on disk, make the call, then read the outcome from the context's fields, text rows
 * and reports. A refused installation shows as the exit code that ExitCode returns. Loops over
 * several refusals build a new context each round and share only the environment and the
 * directory.
 */
#include "install/options.h"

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
using testing::ReadHostFile;
using testing::ScratchDir;
using testing::WriteHostFile;

TEST(TestOptionBitTest, MostSignificantBitComesFirst) {
  // Bits count from 1 across the whole string: 0x40 is 01000000, so bit 2 is set, and bit 9 is the
  // top bit of the second byte.
  const std::string flags("\x40\x80", 2);
  EXPECT_EQ(0, TestOptionBit(flags, 1));
  EXPECT_EQ(1, TestOptionBit(flags, 2));
  EXPECT_EQ(0, TestOptionBit(flags, 3));
  EXPECT_EQ(1, TestOptionBit(flags, 9));
  EXPECT_EQ(0, TestOptionBit(flags, 10));
  EXPECT_EQ(1, TestOptionBit(std::string("\x01", 1), 8));
  EXPECT_EQ(0, TestOptionBit(std::string("\xFE", 1), 8));
  EXPECT_EQ(0, TestOptionBit(std::string("\xFF", 1), 9));  // past the text
}

class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() {
    testing::CopySampleInstall(dir());
    t_.ctx.env = Environment({"LORVANT=" + dir()});
  }
  std::string dir() const { return tmp_ / "Lor"; }
  std::string file(const char* name) const { return dir() + "/" + name; }
  std::string Row1() { return TrimBlanks(t_.Text(1)); }

  ScratchDir tmp_;
  testing::TestContext t_;
};

TEST_F(OptionsTest, LoadsTheRecordFromTheUpperCasedHomeDirectory) {
  LoadOptions(t_.ctx);
  // dir() ends in "Lor", so the upper-cased HomeDir differs from the name on disk, and the load
  // succeeds only if the lookup ignores case.
  EXPECT_EQ(UpperCase(dir()) + "/", t_.ctx.install.HomeDir);
  EXPECT_EQ(SampleOptions(),
            std::string(t_.ctx.install.OptionsRecord.begin(), t_.ctx.install.OptionsRecord.end()));
  EXPECT_TRUE(t_.ctx.install.SoundOn);
  EXPECT_EQ(5, t_.ctx.err.OpenFileCode);
  EXPECT_FALSE(t_.ctx.channels.IsOpen(kOptionsChannel));
}

TEST_F(OptionsTest, OptionBitTwoDecidesTheTones) {
  // 0x40 sets bit 2 alone, 0xBF sets all the others and 0xFF sets all eight, so the neighbouring
  // bits are shown to have no say.
  for (const auto& [flags, soundOn] : {std::pair{0x40, true}, {0xBF, false}, {0xFF, true}}) {
    std::string options = SampleOptions();
    options[283] = static_cast<char>(flags);
    WriteHostFile(file("Lorvant.opt"), options);
    LoadOptions(t_.ctx);
    EXPECT_EQ(soundOn, t_.ctx.install.SoundOn) << flags;
  }
}

TEST_F(OptionsTest, OptionsFileOfAnyOtherLengthIsNotConfigured) {
  // One byte short, one byte long and empty: the length must be exactly 285.
  for (std::size_t size : {284u, 286u, 0u}) {
    // A new context keeps the first report and row 1 from being left over from the previous size.
    testing::TestContext t;
    t.ctx.env = t_.ctx.env;
    std::string options = SampleOptions();
    options.resize(size, ' ');
    WriteHostFile(file("Lorvant.opt"), options);
    EXPECT_EQ(kExitInstallation, ExitCode([&] { LoadOptions(t.ctx); })) << size;
    EXPECT_EQ("Lorvantool Not Configured!", TrimBlanks(t.Text(1))) << size;
    EXPECT_EQ(MakeAttr(15, 0), t.grid().At(1, 1).attr);
    EXPECT_EQ(std::string(80, ' '), t.Text(2));
    EXPECT_EQ("Lorvantool Not Configured!", t.backend.reports.at(0));
    // The account and the error log say which file and what is wrong with it.
    const std::string why = UpperCase(dir()) + "/Lorvant.opt holds " + std::to_string(size) +
                            " bytes, not 285 (" + file("Lorvant.opt") + ")";
    // The notice is the first report and this line the last. It names the file twice: under the
    // upper-cased home directory, then by its host path.
    EXPECT_EQ("LORVANT.ERR:   " + why, t.backend.reports.back()) << size;
  }
}

TEST_F(OptionsTest, MissingOptionsFileIsLeftBehindEmpty) {
  std::filesystem::remove(file("Lorvant.opt"));
  EXPECT_EQ(kExitInstallation, ExitCode([&] { LoadOptions(t_.ctx); }));
  EXPECT_EQ("Lorvantool Not Configured!", Row1());
  EXPECT_TRUE(testing::HostFileExists(file("Lorvant.opt")));
  // lorvant-setup counts an empty file as absent, so this leftover does not block a later
  // installation.
  EXPECT_EQ("", ReadHostFile(file("Lorvant.opt")));
}

TEST_F(OptionsTest, CheckConfigurationPassesACompleteInstallation) {
  // With SoundOn false here and the option bit cleared below, a true value afterwards can only
  // come from the check itself.
  t_.ctx.install.SoundOn = false;
  std::string options = SampleOptions();
  options[283] = 0;  // tones off in the options: the check turns them on all the same
  WriteHostFile(file("Lorvant.opt"), options);
  CheckConfiguration(t_.ctx);
  EXPECT_TRUE(t_.ctx.install.SoundOn);
  EXPECT_EQ(1, t_.ctx.err.SiteCode);
  EXPECT_EQ(HandlerScope::kPurge, t_.ctx.err.scope);
  EXPECT_FALSE(t_.ctx.channels.IsOpen(kNodeChannel));
  EXPECT_FALSE(t_.ctx.channels.IsOpen(kOptionsChannel));
}

TEST_F(OptionsTest, NodeFileMustHoldOneRecord) {
  // A record is 87 bytes, so 86 is one short and 174 is two records. The padding makes the second
  // record all blanks, and the check still passes.
  for (const auto& [size, configured] : {std::pair{86u, false}, {87u, true}, {174u, true}}) {
    testing::TestContext t;
    t.ctx.env = t_.ctx.env;
    std::string node = SampleNodeFile("C:\\PCB");
    node.resize(size, ' ');
    WriteHostFile(file("Lorvant.cfg"), node);
    if (configured) {
      CheckConfiguration(t.ctx);
    } else {
      EXPECT_EQ(kExitInstallation, ExitCode([&] { CheckConfiguration(t.ctx); }));
      EXPECT_EQ("Lorvantool Not Configured!", TrimBlanks(t.Text(1)));
    }
  }
}

TEST_F(OptionsTest, MissingNodeFileIsNotConfigured) {
  std::filesystem::remove(file("Lorvant.cfg"));
  EXPECT_EQ(kExitInstallation, ExitCode([&] { CheckConfiguration(t_.ctx); }));
  EXPECT_EQ("Lorvantool Not Configured!", Row1());
  EXPECT_EQ("", ReadHostFile(file("Lorvant.cfg")));
}

TEST_F(OptionsTest, VersionTagIsComparedExactly) {
  // The tags differ from "v1.0 " in letter case, in the closing blank and in one digit.
  for (const char* tag : {"V1.0 ", "v1.0x", "v1.1 "}) {
    testing::TestContext t;
    t.ctx.env = t_.ctx.env;
    std::string options = SampleOptions();
    // Five characters replace five, so the file keeps its 285 bytes and only the tag can be
    // refused.
    options.replace(0, 5, tag);
    WriteHostFile(file("Lorvant.opt"), options);
    LoadOptions(t.ctx);  // the tag does not matter to the loading
    EXPECT_EQ(kExitInstallation, ExitCode([&] { CheckConfiguration(t.ctx); })) << tag;
    EXPECT_TRUE(t.backend.reports.back().ends_with(
        "Lorvant.opt does not begin with the version tag \"v1.0 \" (" + file("Lorvant.opt") + ")"))
        << t.backend.reports.back();
    EXPECT_EQ("Lorvantool Not Configured!", TrimBlanks(t.Text(1))) << tag;
  }
}

}  // namespace
}  // namespace lorvant
