// lorvant-setup, run as the real program, and the sample installation it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "install/sample_files.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"

namespace lorvant {
namespace {

using testing::ReadHostFile;
using testing::ScratchDir;

int RunSetup(std::vector<std::string> args) {
  args.insert(args.begin(), LORVANT_BINARY_DIR "/lorvant-setup");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Sample(const char* name) {
  return ReadHostFile(std::string(LORVANT_SOURCE_DIR) + "/install/sample/" + name);
}

TEST(SetupTest, WritesTheSampleInstallation) {
  ScratchDir tmp;
  ASSERT_EQ(0, RunSetup({tmp / "new/lor", "C:\\PCB\\"}));
  for (const char* name : {"Lorvant.dat", "Lorvant.opt", "Lorvant.cfg"}) {
    EXPECT_EQ(Sample(name), ReadHostFile(tmp / "new/lor/" + name)) << name;
  }
  // Nothing but the three files: no temporary file was left behind.
  EXPECT_EQ(3, std::distance(std::filesystem::directory_iterator(tmp / "new/lor"),
                             std::filesystem::directory_iterator()));
}

TEST(SetupTest, SampleFilesHaveTheirFixedShape) {
  const std::string options = Sample("Lorvant.opt");
  ASSERT_EQ(285u, options.size());
  EXPECT_EQ("v1.0 ", options.substr(0, 5));
  EXPECT_EQ(kSampleToneFrequency,
            static_cast<uint8_t>(options[25]) | static_cast<uint8_t>(options[26]) << 8);
  EXPECT_EQ(0x40, static_cast<uint8_t>(options[283]));
  const std::string node = Sample("Lorvant.cfg");
  ASSERT_EQ(87u, node.size());
  EXPECT_EQ("C:\\PCB" + std::string(44, ' '), node.substr(4, 50));
  const std::string texts = Sample("Lorvant.dat");
  EXPECT_EQ(70u * 214 - 1 + 70, texts.size());
  EXPECT_EQ(SampleTextResource(), texts);
}

TEST(SetupTest, LeavesAnExistingInstallationAlone) {
  ScratchDir tmp;
  testing::MakeDirs(tmp / "lor");
  testing::WriteHostFile(tmp / "lor/Lorvant.opt", "mine");
  EXPECT_EQ(1, RunSetup({tmp / "lor", "C:\\PCB"}));
  EXPECT_EQ("mine", ReadHostFile(tmp / "lor/Lorvant.opt"));
  EXPECT_EQ(0, RunSetup({"--force", tmp / "lor", "/srv/bbs/pcb"}));
  EXPECT_EQ(SampleOptions(), ReadHostFile(tmp / "lor/Lorvant.opt"));
  EXPECT_EQ("/srv/bbs/pcb", ReadHostFile(tmp / "lor/Lorvant.cfg").substr(4, 12));
}

TEST(SetupTest, RefusesABoardDirectoryThatDoesNotFit) {
  ScratchDir tmp;
  EXPECT_EQ(2, RunSetup({tmp / "lor", std::string(51, 'D')}));
  EXPECT_EQ(2, RunSetup({tmp / "lor", "  "}));
  EXPECT_EQ(2, RunSetup({tmp / "lor"}));
  EXPECT_FALSE(testing::HostFileExists(tmp / "lor/Lorvant.cfg"));
}

TEST(SetupTest, ALinkAtAnInstallationFileIsNeverWrittenThrough) {
  ScratchDir tmp;
  std::filesystem::create_directories(tmp / "lor");
  std::filesystem::create_symlink(tmp / "elsewhere-Lorvant.cfg", tmp / "lor/Lorvant.cfg");
  EXPECT_EQ(1, RunSetup({tmp / "lor", "C:\\PCB"})) << "a link counts as an existing file";
  EXPECT_EQ(0, RunSetup({"--force", tmp / "lor", "C:\\PCB"}));
  EXPECT_FALSE(std::filesystem::is_symlink(tmp / "lor/Lorvant.cfg")) << "replaced, as a link";
  EXPECT_EQ(Sample("Lorvant.cfg"), ReadHostFile(tmp / "lor/Lorvant.cfg"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "elsewhere-Lorvant.cfg"));
}

TEST(SetupTest, AsRootItWritesAnotherUsersFolderWithThatUsersRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kNobody = 65534;
  ScratchDir tmp;
  std::filesystem::create_directories(tmp / "lor");
  ASSERT_EQ(0, ::chown((tmp / "lor").c_str(), kNobody, kNobody));
  ASSERT_EQ(0, RunSetup({tmp / "lor", "C:\\PCB"}));
  for (const char* name : {"Lorvant.dat", "Lorvant.opt", "Lorvant.cfg"}) {
    struct stat st;
    ASSERT_EQ(0, ::stat((tmp / "lor/" + name).c_str(), &st)) << name;
    EXPECT_EQ(kNobody, st.st_uid) << name;
  }
}

}  // namespace
}  // namespace lorvant
