// A file the program must read that is there but cannot be opened (here a loop of symbolic
// links, which fails the open with ELOOP as a device I/O error fails it with EIO) is an error
// with its number, logged and shown: never a "missing" notice, never a silent exit 0, and
// nothing on the board is changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "install/text_resource.h"
#include "scan/caller_purge.h"
#include "scan/download_purge.h"
#include "support/board_fixture.h"
#include "support/test_context.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;

// Replaces the file at dosPath by a link to itself.
void MakeUnreadable(const BoardFixture& board, const char* dosPath) {
  const std::string host = board.Host(dosPath);
  fs::remove(host);
  fs::create_symlink(fs::path(host).filename(), host);
}

TEST(UnreadableFileTest, AFileThatCannotBeOpenedIsAnErrorNeverMissing) {
  struct Case {
    const char* file;
    const char* argument;  // "" for the start-up's opening of the texts
  } cases[] = {
      {"C:\\LOR\\LORVANT.DAT", ""},
      {"C:\\PCB\\PCBOARD.DAT", "TEXTDAYS:30"},
      {"C:\\PCB\\PCBOARD.DAT", "CALLDAYS:1:30"},
      {BoardFixture::kDownloadTxt, "TEXTDAYS:30"},
      {BoardFixture::kCallerLog, "CALLDAYS:1:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.argument);
    BoardFixture board;
    board.WriteStandardBoard();
    const std::string download = testing::DownloadLine("JOHN DOE", "01-15-2026", "A.ZIP") + "\r\n";
    const std::string caller = testing::CallBlock("01-15-26", "JOHN DOE");
    board.Write(BoardFixture::kDownloadTxt, download);
    board.Write(BoardFixture::kCallerLog, caller);
    testing::TestContext tc;
    board.Configure(tc.ctx);
    MakeUnreadable(board, c.file);
    const std::string argument = c.argument;
    std::function<std::optional<int>()> run = [&]() -> std::optional<int> {
      OpenTextResourceFile(tc.ctx);
      return std::nullopt;
    };
    int16_t node = 0;
    if (argument.starts_with("TEXT")) {
      run = [&] { return PurgeDownloadList(tc.ctx, argument, PurgeMode::kByDays).exitCode; };
    } else if (argument.starts_with("CALL")) {
      run = [&] { return PurgeCallerLog(tc.ctx, argument, node, PurgeMode::kByDays).exitCode; };
    }
    std::string message;
    EXPECT_EQ(kPathFileAccessError, testing::ExitCodeOf(run, &message)) << message;
    EXPECT_FALSE(testing::GridShows(tc.grid(), "Not Found")) << "taken for a missing file";
    if (c.file != std::string(BoardFixture::kDownloadTxt)) {
      EXPECT_EQ(download, board.Read(BoardFixture::kDownloadTxt));
    }
    if (c.file != std::string(BoardFixture::kCallerLog)) {
      EXPECT_EQ(caller, board.Read(BoardFixture::kCallerLog));
    }
    EXPECT_FALSE(board.Exists("C:\\PCB\\MAIN\\DOWNLOAD.NEW"));
    EXPECT_FALSE(board.Exists("C:\\PCB\\MAIN\\CALLER1.NEW"));
  }
}

}  // namespace
}  // namespace lorvant
