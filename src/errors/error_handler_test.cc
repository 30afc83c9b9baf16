/*
 * Drives the error handler to the end of the program and checks what it leaves behind: the exit
 * code, the entry in LORVANT.ERR, the box on the grid, the tones and the account. The fixture maps
 * drive C: to a scratch folder, so DOS names in the context become real files there. ExitCode runs
 * a failing call and hands back the code it ended with, which lets a test look at the context
 * afterwards. Tests that need several failures build a fresh context for each but share the drive,
 * so their entries gather in one log.
 */
#include "errors/error_handler.h"

#include <gtest/gtest.h>

#include <regex>

#include "errors/host_notice.h"
#include "screen/screen.h"
#include "support/sample_install.h"
#include "support/scratch_dir.h"
#include "support/test_context.h"
#include "system/exit_codes.h"
#include "system/program_end.h"
#include "system/trim.h"

namespace lorvant {
namespace {

using testing::ExitCode;
using testing::FileLines;
using testing::ScratchDir;

const std::string kSeparator(63, '*');
// Tests that compare this line whole depend on TestContext's clock standing at this date and time
// when the entry is begun.
const std::string kHeader = "12-22-26 (10:00) Lorvantool v1.0";

// A board whose drive C: is a temporary folder; the installation is C:\LOR\.
class ErrorHandlerTest : public ::testing::Test {
 protected:
  // NodeRecord is left without a board directory, so the log goes to the root of C: until a test
  // calls SetBoardDir.
  ErrorHandlerTest() {
    testing::MakeFolders(tmp_ / "C/LOR");
    testing::MakeFolders(tmp_ / "C/PCB");
    t_.ctx.env = Environment({"LORVANT_DRIVES=C=" + tmp_ / "C"});
    t_.ctx.install.HomeDir = "C:\\LOR\\";
    t_.ctx.err.scope = HandlerScope::kMain;
  }
  // The failure names no file and no detail, so ErrorCause stays empty: the entry has four lines
  // and the box only its two texts. The file shown, if there is one, then comes from OpenFileCode.
  int Fail(int code) {
    return ExitCode([&] { ErrorHandler(t_.ctx, ProgramError(code, "open", "")); });
  }
  void SetBoardDir(const std::string& dir) {
    // The directory's field begins at offset 4 of the record and is 50 characters long. The copy
    // neither pads nor checks the length: what lies behind a shorter name stays as it was.
    std::copy(dir.begin(), dir.end(), t_.ctx.board.NodeRecord.begin() + 4);
  }
  std::string rootLog() const { return tmp_ / "C/LORVANT.ERR"; }
  // Columns 12 to 68, the full width a text may take; the frame's right side is column 69.
  std::string BoxLine(int row) { return TrimBlanks(t_.Text(row, 12, 57)); }

  ScratchDir tmp_;
  testing::TestContext t_;
};

TEST_F(ErrorHandlerTest, FileNotFoundIsLoggedBoxedAndEndsWithItsCode) {
  // With HomeDir set, code 4 names Lorvant.cfg as the open file. SiteCode is the number after the
  // colon in "Error Code 0:1".
  t_.ctx.err.OpenFileCode = 4;
  t_.ctx.err.SiteCode = 1;
  const uint32_t start = t_.clock.Ticks();
  EXPECT_EQ(53, Fail(53));
  EXPECT_EQ((std::vector<std::string>{kSeparator, kHeader, "File not found:", "  Error Code 0:1"}),
            FileLines(rootLog()));
  EXPECT_EQ("File not found:", BoxLine(12));
  EXPECT_EQ("C:\\LOR\\Lorvant.cfg", BoxLine(15));
  EXPECT_EQ(MakeAttr(0, 7), t_.grid().At(12, 12).attr);
  EXPECT_EQ((std::vector<Tone>{{1000, 2}, {300, 1}, {1000, 3}}), t_.screen.speaker.played);
  // The timer runs at 18.2 ticks a second, so ten seconds are 182 ticks.
  EXPECT_GE(t_.clock.Ticks() - start, 182u);  // the 10-second wait ran out
  EXPECT_EQ(23, t_.grid().row());
  EXPECT_EQ(1, t_.grid().col());
  EXPECT_EQ(MakeAttr(15, 0), t_.grid().attr());
  // Only the log's lines and the box's texts are compared, so other reports do not disturb the
  // list. The separator goes to the log but not to the account.
  std::vector<std::string> account;
  for (const std::string& line : t_.backend.reports) {
    if (line.starts_with("LORVANT.ERR: ") || line.starts_with("Error! ")) account.push_back(line);
  }
  EXPECT_EQ((std::vector<std::string>{"LORVANT.ERR: " + kHeader, "LORVANT.ERR: File not found:",
                                      "LORVANT.ERR:   Error Code 0:1",
                                      "Error! File not found:", "Error! C:\\LOR\\Lorvant.cfg"}),
            account);
}

TEST_F(ErrorHandlerTest, BoxIsDrawnInRedOnGrey) {
  Fail(61);
  // 24 + 8 + 26 characters make the 58 inside the frame, 60 with its corners.
  const std::string top = "\xDA" + std::string() + [] {
    std::string s;
    for (int i = 0; i < 24; ++i) s += "\xC4";
    s += " Error! ";
    for (int i = 0; i < 26; ++i) s += "\xC4";
    return s + "\xBF";
  }();
  EXPECT_EQ(top, t_.Text(10, 10, 60));
  for (int row = 11; row <= 16; ++row) {
    EXPECT_EQ('\xB3', static_cast<char>(t_.grid().At(row, 10).ch)) << row;
    EXPECT_EQ('\xB3', static_cast<char>(t_.grid().At(row, 69).ch)) << row;
  }
  EXPECT_EQ("\xC0", t_.Text(17, 10, 1));
  EXPECT_EQ(std::string(58, '\xC4'), t_.Text(17, 11, 58));
  EXPECT_EQ("\xD9", t_.Text(17, 69, 1));
  EXPECT_EQ(MakeAttr(4, 7), t_.grid().At(10, 10).attr);
  // Row 13 is empty because there is no cause; the black text would otherwise change the colours
  // of the cells it covers.
  EXPECT_EQ(MakeAttr(4, 7), t_.grid().At(13, 40).attr);
  EXPECT_EQ("Disk full", BoxLine(12));
  EXPECT_EQ("Error Code 0:0", BoxLine(15));
}

// A cause longer than the box is broken at words inside the frame, the file's line under
// it; nothing runs past the right side.
TEST_F(ErrorHandlerTest, ALongCauseIsBrokenAtWordsInsideTheBox) {
  // OpenFileCode 5 stands for Lorvant.opt in the home folder, but the error brings a file of its
  // own, and that is the one the box must name on row 15.
  t_.ctx.err.OpenFileCode = 5;
  EXPECT_EQ(76, ExitCode([&] {
              ErrorHandler(t_.ctx, ProgramError(76, "resolve", "Q:\\LOR\\Lorvant.opt",
                                                "drive Q: is not mapped to a host directory; "
                                                "map it in LORVANT_DRIVES"));
            }));
  EXPECT_EQ("Path/file access error opening:", BoxLine(12));
  EXPECT_EQ("resolve Q:\\LOR\\Lorvant.opt: drive Q: is not mapped to a", BoxLine(13));
  EXPECT_EQ("host directory; map it in LORVANT_DRIVES", BoxLine(14));
  EXPECT_EQ("Q:\\LOR\\Lorvant.opt", BoxLine(15));
  for (int row = 11; row <= 16; ++row) {
    EXPECT_EQ('\xB3', static_cast<char>(t_.grid().At(row, 69).ch)) << row;
  }
}

TEST_F(ErrorHandlerTest, CodeTableGivesBothLines) {
  struct Case {
    int code;
    const char* line1;
    const char* line2;
  };
  // The second line is the file's name, the error-code line or nothing, depending on the code.
  // Code 5 has no text of its own and falls to "Misc Error".
  const Case cases[] = {
      {52, "File not found:", "C:\\LOR\\Lorvant.opt"},
      {57, "Device i/o error", "Error Code 0:66"},
      {64, "Bad file name:", "C:\\LOR\\Lorvant.opt"},
      {68, "Device unavailable", ""},
      {69, "Communication-buffer overflow", ""},
      {71, "Disk not ready", "Error Code 0:66"},
      {72, "Disk-media error", "Error Code 0:66"},
      {75, "Path/file access error opening:", "C:\\LOR\\Lorvant.opt"},
      {76, "Path/file access error opening:", "C:\\LOR\\Lorvant.opt"},
      {5, "Misc Error =  5", "Error Code 0:66"},
  };
  for (const Case& c : cases) {
    testing::TestContext t;
    // The same drive mapping sends the entries of these separate contexts to one log, which the
    // count after the loop relies on.
    t.ctx.env = t_.ctx.env;
    t.ctx.install.HomeDir = "C:\\LOR\\";
    t.ctx.err.OpenFileCode = 5;
    t.ctx.err.SiteCode = 66;
    EXPECT_EQ(c.code, ExitCode([&] { ErrorHandler(t.ctx, ProgramError(c.code, "op", "")); }));
    EXPECT_EQ(c.line1, TrimBlanks(t.Text(12, 12, 57))) << c.code;
    EXPECT_EQ(c.line2, TrimBlanks(t.Text(15, 12, 57))) << c.code;
    EXPECT_EQ(c.line1, TrimBlanks(t.ctx.err.ErrorText[0])) << c.code;
  }
  // Each entry of the shared log has its separator, header, line 1 and error-code line.
  EXPECT_EQ(4 * std::size(cases), FileLines(rootLog()).size());
}

// After PCBoard.dat has been read OpenFileCode names it for every failure; the box and the
// entry name the file the failed operation was working on instead, as a DOS name where a
// drive holds it, with the host's cause in words under the message and after the
// error-code line.
TEST_F(ErrorHandlerTest, TheFailedFileAndTheHostsCauseAreNamed) {
  struct Case {
    int code;
    const char* operation;
    std::string host;
    const char* detail;
    const char* line2;  // the box's line 2
    const char* cause;  // the box's line 13 and the entry's last line
  };
  const std::string c = tmp_ / "C";
  // The first two files lie under drive C: and are shown by their DOS names; the /srv path belongs
  // to no mapped drive and stays a host path. The last name is too long for the box, so its cause
  // is put together in the loop instead of standing in the table.
  const Case cases[] = {
      {75, "open", c + "/PCB/MAIN/DOWNLOAD.NEW", "Read-only file system",
       "C:\\PCB\\MAIN\\DOWNLOAD.NEW", "open C:\\PCB\\MAIN\\DOWNLOAD.NEW: Read-only file system"},
      {61, "write", c + "/PCB/MAIN/DOWNLOAD.NEW", "No space left on device", "Error Code 0:3",
       "write C:\\PCB\\MAIN\\DOWNLOAD.NEW: No space left on device"},
      {53, "open", "/srv/elsewhere/Caller1", "No such file or directory", "/srv/elsewhere/Caller1",
       "open /srv/elsewhere/Caller1: No such file or directory"},
      {57, "read", c + "/PCB/" + std::string(60, 'X'), "Input/output error", "Error Code 0:3",
       nullptr},
  };
  for (const Case& k : cases) {
    testing::TestContext t;
    t.ctx.env = t_.ctx.env;
    t.ctx.install.HomeDir = "C:\\LOR\\";
    t.ctx.err.OpenFileCode = 3;
    t.ctx.err.SiteCode = 3;
    const std::string board = "C:\\PCB";
    // With a board directory set, the entries go to C:\PCB\LORVANT.ERR instead of the root.
    std::copy(board.begin(), board.end(), t.ctx.board.NodeRecord.begin() + 4);
    EXPECT_EQ(k.code, ExitCode([&] {
                ErrorHandler(t.ctx, ProgramError(k.code, k.operation, k.host, k.detail));
              }));
    const std::string cause =
        k.cause != nullptr ? k.cause
                           : std::string("read C:\\PCB\\") + std::string(60, 'X') + ": " + k.detail;
    EXPECT_EQ(k.line2, TrimBlanks(t.Text(15, 12, 57))) << k.code;
    // A cause with a word longer than the row is not wrapped but keeps its end: "..." and the last
    // 54 characters fill the 57 columns. The 60 X's make a cause of 92 characters, so the reason
    // at its end is still readable.
    const std::string shown = cause.size() <= 57 ? cause : "..." + cause.substr(cause.size() - 54);
    EXPECT_EQ(shown, TrimBlanks(t.Text(13, 12, 57))) << k.code;
    EXPECT_EQ('\xB3', static_cast<char>(t.grid().At(13, 69).ch)) << "the frame stays whole";
    const auto lines = FileLines(tmp_ / "C/PCB/LORVANT.ERR");
    // The log grows from case to case, so the lines are counted from its end, where this case's
    // entry stands. A cause makes an entry five lines long, and fewer would mean it was not
    // logged.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ("  Error Code 0:3", lines[lines.size() - 2]) << k.code;
    EXPECT_EQ("  " + cause, lines.back()) << k.code;
  }
}

TEST_F(ErrorHandlerTest, TooManyFilesReadsByScope) {
  Fail(67);
  EXPECT_EQ("Too many files open", BoxLine(12));
  testing::TestContext purge;
  purge.ctx.env = t_.ctx.env;
  // HomeDir is not needed here, since the log goes to the root of C: for this context too.
  purge.ctx.err.scope = HandlerScope::kPurge;
  ExitCode([&] { ErrorHandler(purge.ctx, ProgramError(67, "open", "")); });
  EXPECT_EQ("Too many files", TrimBlanks(purge.Text(12, 12, 57)));
  const auto lines = FileLines(rootLog());
  // An entry is separator, header, text and error-code line, so the texts of the first two entries
  // are at 2 and 6.
  EXPECT_EQ("Too many files open", lines[2]);
  EXPECT_EQ("Too many files", lines[6]);
}

TEST_F(ErrorHandlerTest, UnknownFileBeforeAnyFileCode) {
  // OpenFileCode is still 0 and the error names no file, so a pattern stands in for the name.
  EXPECT_EQ(53, Fail(53));
  EXPECT_EQ("????????.???", BoxLine(15));
}

TEST_F(ErrorHandlerTest, OutOfMemoryShowsTheMemoryFigures) {
  EXPECT_EQ(7, Fail(7));
  EXPECT_EQ("Out of memory", BoxLine(12));
  // The figures differ from run to run, so only their form is checked.
  EXPECT_TRUE(std::regex_match(BoxLine(15), std::regex(R"(Str=\d+\*Left=\d+\*Stack=\d+)")))
      << BoxLine(15);
}

TEST_F(ErrorHandlerTest, KeyCutsTheWaitShort) {
  t_.backend.keys.push_back('x');
  const uint32_t start = t_.clock.Ticks();
  Fail(61);
  // About one second, against 182 ticks for the full wait. The key is also taken from the queue,
  // so it cannot answer a later question.
  EXPECT_LT(t_.clock.Ticks() - start, 20u);
  EXPECT_TRUE(t_.backend.keys.empty());
}

TEST_F(ErrorHandlerTest, LogGoesToTheBoardDirectoryOnceANodeRecordIsRead) {
  SetBoardDir("C:\\PCB");
  Fail(61);
  EXPECT_EQ(4u, FileLines(tmp_ / "C/PCB/LORVANT.ERR").size());
  EXPECT_FALSE(testing::HostFileExists(rootLog()));
}

TEST_F(ErrorHandlerTest, ShortBoardDirIsClearedAndTheLogGoesToTheRoot) {
  // Two characters are too few for a board directory. The handler blanks the whole field, offsets
  // 4 to 53, and falls back to the root of C:.
  SetBoardDir("C:");
  Fail(61);
  EXPECT_EQ(4u, FileLines(rootLog()).size());
  EXPECT_EQ(std::string(50, ' '),
            std::string(t_.ctx.board.NodeRecord.begin() + 4, t_.ctx.board.NodeRecord.begin() + 54));
}

TEST_F(ErrorHandlerTest, WithoutDriveCTheLogGoesToTheHomeDirectory) {
  testing::MakeFolders(tmp_ / "home");
  t_.ctx.env = Environment();
  t_.ctx.install.HomeDir = tmp_ / "home/";
  Fail(61);
  EXPECT_EQ(4u, FileLines(tmp_ / "home/LORVANT.ERR").size());
}

TEST_F(ErrorHandlerTest, LogThatCannotBeWrittenGoesToStandardError) {
  // Opening a folder for writing fails whatever rights the test runs with, which a read-only file
  // would not ensure.
  testing::MakeFolders(rootLog());  // a folder where the log should be
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(61, Fail(61));
  std::string said = ::testing::internal::GetCapturedStderr();
  // A notice may have gone to standard error or still be held in the context, so both are searched
  // together.
  for (const std::string& line : t_.ctx.hostNotices) said += line + "\n";
  EXPECT_NE(std::string::npos, said.find("LORVANT.ERR cannot be written")) << said;
  EXPECT_NE(std::string::npos, said.find(kHeader)) << said;
  EXPECT_NE(std::string::npos, said.find("  Error Code 0:0")) << said;
  // A log that cannot be written does not keep the box from being shown or change the exit code.
  EXPECT_EQ("Disk full", BoxLine(12));
}

TEST_F(ErrorHandlerTest, DetailOfTheFailureIsReported) {
  ::testing::internal::CaptureStderr();
  const int code = ExitCode([&] {
    ErrorHandler(t_.ctx,
                 ProgramError(76, "open", "X:\\PCB", "drive X: is not mapped in LORVANT_DRIVES"));
  });
  std::string said = ::testing::internal::GetCapturedStderr();
  for (const std::string& line : t_.ctx.hostNotices) said += line + "\n";
  EXPECT_EQ(76, code);
  EXPECT_NE(std::string::npos, said.find("LORVANT_DRIVES")) << said;
  bool reported = false;
  // The detail has to reach the account as well as standard error; the box keeps the text that
  // belongs to the code.
  for (const std::string& line : t_.backend.reports) {
    reported |= line.find("LORVANT_DRIVES") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ("Path/file access error opening:", BoxLine(12));
}

TEST_F(ErrorHandlerTest, NoSeparatorOrHeaderAfterTheFirstRetry) {
  // A count above 0 means the heading was written when the retries began, so what follows
  // continues that entry.
  t_.ctx.err.RetryCount = 2;
  Fail(61);
  EXPECT_EQ((std::vector<std::string>{"Disk full", "  Error Code 0:0"}), FileLines(rootLog()));
}

TEST_F(ErrorHandlerTest, FailAndEndLogsAndShowsTheProgramsOwnFailure) {
  t_.ctx.err.SiteCode = 3;
  // No ProgramError is involved, so the exit code is the caller's own. The second line is shown in
  // the box but not logged, while the error-code line is logged but not shown.
  const int code =
      ExitCode([&] { FailAndEnd(t_.ctx, 20, "Log not replaced:", "C:\\PCB\\MAIN\\DOWNLOAD.TXT"); });
  EXPECT_EQ(20, code);
  EXPECT_EQ(
      (std::vector<std::string>{kSeparator, kHeader, "Log not replaced:", "  Error Code 0:3"}),
      FileLines(rootLog()));
  EXPECT_EQ("Log not replaced:", BoxLine(12));
  EXPECT_EQ("C:\\PCB\\MAIN\\DOWNLOAD.TXT", BoxLine(15));
  EXPECT_EQ(3u, t_.screen.speaker.played.size());
}

TEST_F(ErrorHandlerTest, UnguardedPermissionDeniedIsNotRetried) {
  t_.ctx.err.OpenFileCode = 5;
  // ErrorHandler would wait and return for code 70. Here no caller is left to try again, so the
  // program ends with 70 and the retry count is not touched.
  EXPECT_EQ(70, ExitCode([&] { UnguardedFailure(t_.ctx, ProgramError(70, "open", "")); }));
  EXPECT_EQ("Permission denied opening file :", BoxLine(12));
  EXPECT_EQ("C:\\LOR\\Lorvant.opt", BoxLine(15));
  EXPECT_EQ(0, t_.ctx.err.RetryCount);
}

TEST_F(ErrorHandlerTest, RetriesUsedUpAbortAtOnce) {
  // 40 is the limit for the whole run, so the next code 70 ends at once with kExitStillLocked
  // instead of returning to the caller. The log gets only the closing line, without a heading, and
  // the tones differ from those of the error box.
  t_.ctx.err.RetryCount = 40;
  t_.ctx.err.SiteCode = 3;
  EXPECT_EQ(kExitStillLocked, Fail(70));
  EXPECT_EQ((std::vector<std::string>{"  Tried 40 Times.  Aborting."}), FileLines(rootLog()));
  EXPECT_EQ((std::vector<Tone>{{1000, 1.5}, {100, 0.5}}), t_.screen.speaker.played);
  EXPECT_EQ(40, t_.ctx.err.RetryCount);
}

}  // namespace
}  // namespace lorvant
