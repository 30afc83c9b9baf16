#include "commit/big_file_removal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/host_files.h"
#include "support/scratch_dir.h"

namespace lorvant {
namespace {

using testing::ScratchDir;

// The name goes at once, as DeleteFile removes it; the file's last descriptor is the release
// thread's, and once the releases are waited for nothing of it is held.
TEST(BackgroundReleaseTest, ABigFileLosesItsNameAtOnceAndIsFreedBeforeTheEnd) {
  ScratchDir dir;
  Host host;
  const int before = testing::OpenDescriptors();
  struct Case {
    const char* what;
    std::string name;
    int16_t failed;
  } cases[] = {
      {"a file", dir.Write("DOWNLOAD.NEW", std::string(1 << 20, 'x')), 0},
      {"a missing file", dir / "MISSING.NEW", -1},
  };
  for (const Case& c : cases) {
    int16_t failed = 0;
    DeleteBigFile(host, c.name, failed);
    EXPECT_EQ(c.failed, failed) << c.what;
    EXPECT_FALSE(std::filesystem::exists(c.name)) << c.what;
  }
  // A link at the name goes as a link; its target stays.
  const std::string target = dir.Write("TARGET", "kept");
  const std::string link = dir / "LINK.NEW";
  ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
  int16_t failed = 0;
  DeleteBigFile(host, link, failed);
  EXPECT_EQ(0, failed);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::exists(target));
  host.files.WaitForBackgroundReleases();
  EXPECT_EQ(before, testing::OpenDescriptors()) << "a removed file is still held";
}

}  // namespace
}  // namespace lorvant
