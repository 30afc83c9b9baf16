// The demo program of the screen, and lorpurge itself, run in a real terminal (a tmux server
// of the test's own, at 80 x 25 and at 80 x 24) and headless with its output in a pipe: characters
// and colours of a framed panel with its shadow, the picture left standing after the program has
// ended, the terminal too small, keys and mouse clicks, and the plain-text account.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "support/board_fixture.h"
#include "support/other_process.h"
#include "support/purge_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using lorvant::testing::BoardFixture;
using std::chrono::steady_clock;

// Every wait on tmux or on a child is bounded by this.
constexpr auto kBound = std::chrono::seconds(10);

const std::string kDemo = LORVANT_BINARY_DIR "/lorvant-panel-demo";
const std::string kCaptureScript = LORVANT_SOURCE_DIR "/tests/e2e/capture.py";

struct RunResult {
  int status = -1;  // exit status, or -1 when the child did not exit by itself in time
  std::string out;
};

// The process environment with the changes ("NAME=VALUE" sets, "NAME" removes).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const std::string& change : changes) changed |= change.substr(0, change.find('=')) == name;
    if (!changed) env.push_back(entry);
  }
  for (const std::string& change : changes) {
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads the pipe until it ends or the bound runs out.
std::string ReadBounded(int fd, steady_clock::time_point deadline, bool& timedOut) {
  std::string out;
  char buffer[4096];
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      timedOut = true;
      return out;
    }
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Runs argv (found on PATH) with standard input from /dev/null and standard output in a
// pipe, and waits for it, at most kBound.
RunResult RunProgram(std::vector<std::string> argv,
                     const std::vector<std::string>& envChanges = {}) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env = EnvironmentWith(envChanges);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(),
                             Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  RunResult result;
  if (spawned != 0) {
    close(pipeFds[0]);
    return result;
  }
  bool timedOut = false;
  result.out = ReadBounded(pipeFds[0], steady_clock::now() + kBound, timedOut);
  close(pipeFds[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

bool Available(const std::string& program) {
  return RunProgram({program, program == "tmux" ? "-V" : "--version"}).status == 0;
}

void PauseBriefly() {
  timespec pause{0, 20'000'000};
  nanosleep(&pause, nullptr);
}

// One cell of the terminal as tmux holds it. Colours are the terminal's numbers (bright
// ones 8-15), -1 for its own default.
struct TermCell {
  char32_t ch = U' ';
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
};

// The terminal number of a text-screen colour 0-15 where the terminal has 16 colours.
int Ansi(int textColour) {
  static constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kBase[textColour & 7] + (textColour >= 8 ? 8 : 0);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The title the window's shell gives the pane once the command has ended.
constexpr const char* kEndedTitle = "lorvant-e2e-ended";

// A tmux server of its own (socket in a temporary directory) with one window running a
// shell command; the window stays after the command has ended, and the command's exit
// status lands in a file.
class TmuxTerminal {
 public:
  TmuxTerminal(const std::string& command, const std::string& term, int width = 80,
               int height = 25) {
    char pattern[] = "/tmp/lorvant-e2e-XXXXXX";
    dir_ = mkdtemp(pattern);
    socket_ = dir_ + "/tmux.sock";
    std::ofstream(dir_ + "/tmux.conf") << "set -g remain-on-exit on\n"
                                       << "set -g remain-on-exit-format \"\"\n"
                                       << "set -g status off\n"
                                       << "set -g default-terminal " << term << "\n";
    // After the command, the shell sets the pane's title and stays, reading the terminal:
    // tmux parses what the pane writes in order, so once the title shows, everything the
    // command wrote is on the screen. (A dead pane says less: tmux may drop output it had not
    // read yet when the pane's process ends.)
    std::string shell = command + " 2>" + Quoted(dir_ + "/stderr") + "; echo $? > " +
                        Quoted(dir_ + "/rc") + "; printf '\\033]2;%s\\033\\\\' " + kEndedTitle +
                        "; exec cat >/dev/null";
    started_ = Tmux({"-f", dir_ + "/tmux.conf", "new-session", "-d", "-s", "e2e", "-x",
                     std::to_string(width), "-y", std::to_string(height), shell})
                   .status == 0;
  }
  ~TmuxTerminal() {
    Tmux({"kill-server"});
    fs::remove_all(dir_);
  }

  bool started() const { return started_; }

  // The command's exit status, once it has ended and tmux has read all it wrote.
  std::optional<int> WaitForExit() {
    auto deadline = steady_clock::now() + kBound;
    fs::path rc = dir_ + "/rc";
    while (!(fs::exists(rc) && Format("#{pane_title}") == kEndedTitle)) {
      if (steady_clock::now() > deadline) return std::nullopt;
      PauseBriefly();
    }
    int status = -1;
    std::ifstream(rc) >> status;
    return status;
  }

  // Waits until the screen shows needle; false when it never does.
  bool WaitForText(const std::string& needle) {
    auto deadline = steady_clock::now() + kBound;
    while (Text().find(needle) == std::string::npos) {
      if (steady_clock::now() > deadline) return false;
      PauseBriefly();
    }
    return true;
  }

  std::string Format(const std::string& format) {
    std::string out = Tmux({"display-message", "-p", "-t", "e2e", format}).out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string Text() { return Tmux({"capture-pane", "-p", "-t", "e2e"}).out; }
  // The screen with its attributes as escape sequences, as tmux gives it.
  std::string Capture() { return Tmux({"capture-pane", "-p", "-e", "-t", "e2e"}).out; }
  std::string Stderr() {
    std::stringstream s;
    s << std::ifstream(dir_ + "/stderr").rdbuf();
    return s.str();
  }

  // The screen as rows of cells, row 1 first.
  std::vector<std::vector<TermCell>> Cells() {
    std::ofstream(dir_ + "/capture") << Tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}).out;
    std::istringstream lines(RunProgram({"python3", kCaptureScript, dir_ + "/capture"}).out);
    std::vector<std::vector<TermCell>> rows;
    int row, col, fg, bg, bold, blink;
    long cp;
    while (lines >> row >> col >> cp >> fg >> bg >> bold >> blink) {
      if (rows.size() < static_cast<std::size_t>(row)) rows.resize(row);
      rows[row - 1].push_back(TermCell{static_cast<char32_t>(cp), fg, bg, bold != 0, blink != 0});
    }
    return rows;
  }

  void SendHex(const std::vector<std::string>& bytes) {
    std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
    args.insert(args.end(), bytes.begin(), bytes.end());
    Tmux(args);
  }
  void SendKeys(const std::string& keys) { Tmux({"send-keys", "-t", "e2e", "-l", keys}); }
  void SendKey(const std::string& name) { Tmux({"send-keys", "-t", "e2e", name}); }
  void Resize(int width, int height) {
    Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(width), "-y", std::to_string(height)});
  }

 private:
  RunResult Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return RunProgram(args, {"TMUX", "LC_ALL=C.UTF-8"});
  }

  std::string dir_;
  std::string socket_;
  bool started_ = false;
};

// The row's characters from col (from 1), count of them, as UTF-8.
std::string Chars(const std::vector<std::vector<TermCell>>& cells, int row, int col, int count) {
  std::string out;
  for (int c = col; c < col + count; ++c) {
    char32_t ch = cells.at(row - 1).at(c - 1).ch;
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (ch < 0x800) {
      out += static_cast<char>(0xC0 | (ch >> 6));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (ch >> 12));
      out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class TerminalE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Available("tmux")) GTEST_SKIP() << "tmux is not installed";
    if (!Available("python3")) GTEST_SKIP() << "python3 is not installed";
  }
};

// How a terminal type shows the demo's colours.
struct TerminalCase {
  const char* name;
  const char* term;
  const char* prefix;  // put before the command in the window's shell
  bool sixteenColours;
  // The locale is not UTF-8: the frames are the terminal's line drawing, single lines only.
  bool lineDrawing = false;
  friend void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }
};

class PanelDemoInTerminal : public TerminalE2eTest,
                            public ::testing::WithParamInterface<TerminalCase> {
 protected:
  // Foreground of a text-screen colour as this terminal shows it: bright ones directly, or
  // as bold of the base colour.
  void ExpectFore(const TermCell& cell, int textColour) {
    if (GetParam().sixteenColours) {
      EXPECT_EQ(cell.fg, Ansi(textColour));
    } else {
      EXPECT_EQ(cell.fg, Ansi(textColour & 7));
      EXPECT_EQ(cell.bold, textColour >= 8);
    }
  }
};

TEST_P(PanelDemoInTerminal, PanelShadowAndColoursStayAfterTheEnd) {
  TmuxTerminal tmux(std::string(GetParam().prefix) + Quoted(kDemo), GetParam().term);
  ASSERT_TRUE(tmux.started());
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.Format("#{window_bell_flag}"), "1");
  // Nothing scrolled away: the prompt would come on row 25, below the program's cursor.
  EXPECT_EQ(tmux.Format("#{cursor_x},#{cursor_y}"), "0,24");

  auto cells = tmux.Cells();
  ASSERT_EQ(cells.size(), 25u) << tmux.Text();
  for (const auto& row : cells) ASSERT_EQ(row.size(), 80u) << tmux.Text();
  EXPECT_EQ(Chars(cells, 1, 30, 21), "Lorvantool panel demo");
  ExpectFore(cells[0][30], 15);
  EXPECT_EQ(cells[0][30].bg, Ansi(1));

  // The frame from (9, 19) to (14, 60), double line, yellow on red, the title in light cyan.
  if (GetParam().lineDrawing) {
    EXPECT_EQ(Chars(cells, 9, 19, 42), "┌" + Repeat("─", 17) + " Demo " + Repeat("─", 17) + "┐");
    EXPECT_EQ(Chars(cells, 10, 19, 42), "│          Hello from the panel          │");
    EXPECT_EQ(Chars(cells, 14, 19, 42), "└" + Repeat("─", 40) + "┘");
  } else {
    EXPECT_EQ(Chars(cells, 9, 19, 42), "╔" + Repeat("═", 17) + " Demo " + Repeat("═", 17) + "╗");
    EXPECT_EQ(Chars(cells, 10, 19, 42), "║          Hello from the panel          ║");
    EXPECT_EQ(Chars(cells, 14, 19, 42), "╚" + Repeat("═", 40) + "╝");
  }
  ExpectFore(cells[8][18], 14);
  EXPECT_EQ(cells[8][18].bg, Ansi(4));
  ExpectFore(cells[8][38], 11);  // the "D" of the title
  EXPECT_EQ(cells[8][38].bg, Ansi(4));
  ExpectFore(cells[9][30], 15);  // the "H" of the text
  EXPECT_EQ(cells[9][30].bg, Ansi(4));
  EXPECT_FALSE(cells[9][30].blink);
  EXPECT_EQ(Chars(cells, 12, 36, 8), "Blinking");
  EXPECT_TRUE(cells[11][35].blink);
  ExpectFore(cells[11][35], 14);
  EXPECT_FALSE(cells[11][34].blink);

  // The shadow: dark grey on black over the background's shade characters, two columns right
  // of the frame and the row below it.
  for (auto [row, col] : {std::pair{10, 61}, {10, 62}, {15, 62}, {15, 40}, {15, 21}}) {
    SCOPED_TRACE(testing::Message() << "row " << row << " col " << col);
    const TermCell& shadow = cells[row - 1][col - 1];
    EXPECT_EQ(shadow.ch, U'░');
    ExpectFore(shadow, 8);
    EXPECT_EQ(shadow.bg, Ansi(0));
  }
  // Outside the shadow the background is as drawn, light grey on blue.
  EXPECT_EQ(cells[8][60].ch, U'░');
  ExpectFore(cells[8][60], 7);
  EXPECT_EQ(cells[8][60].bg, Ansi(1));
  // Row 25 blank in white on black, as the purge leaves it.
  EXPECT_EQ(Chars(cells, 25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(cells[24][0].bg, Ansi(0));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, PanelDemoInTerminal,
    ::testing::Values(TerminalCase{"SixteenColours", "tmux-256color", "", true},
                      TerminalCase{"EightColoursBrightAsBold", "screen", "", false},
                      TerminalCase{"CLocaleDrawsTheTerminalsLineDrawing", "tmux-256color",
                                   "LC_ALL=C ", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A VT100 in the C locale with NO_COLOR: frames in its line-drawing set, no colour at all,
// the bright texts in bold and the coloured backgrounds in reverse video.
TEST_F(TerminalE2eTest, Vt100WithoutColourGetsLineDrawingAndAttributesOnly) {
  TmuxTerminal tmux("LC_ALL=C NO_COLOR=1 " + Quoted(kDemo), "vt100");
  ASSERT_TRUE(tmux.started());
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
  auto cells = tmux.Cells();
  ASSERT_GE(cells.size(), 14u) << tmux.Text();
  EXPECT_EQ(Chars(cells, 9, 19, 42), "┌" + Repeat("─", 17) + " Demo " + Repeat("─", 17) + "┐");
  EXPECT_EQ(Chars(cells, 14, 19, 42), "└" + Repeat("─", 40) + "┘");
  for (const auto& row : cells) {
    for (const TermCell& cell : row) {
      ASSERT_EQ(cell.fg, -1);
      ASSERT_EQ(cell.bg, -1);
    }
  }
  EXPECT_TRUE(cells[0][30].bold);  // white on blue: bold, reversed
  const std::string capture = tmux.Capture();
  EXPECT_NE(capture.find("\x1b[7m"), std::string::npos) << capture;
  // Every character on the screen came as ASCII or the terminal's line drawing.
  for (char c : capture) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << capture;
}

TEST_F(TerminalE2eTest, TooSmallTerminalShowsAMessageUntilItIsResized) {
  TmuxTerminal tmux(Quoted(kDemo) + " --wait", "tmux-256color", 60, 20);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("Lorvantool needs a terminal of at least 80 x 24")) << tmux.Text();
  EXPECT_NE(tmux.Text().find("This one is 60 x 20."), std::string::npos) << tmux.Text();
  EXPECT_EQ(tmux.Text().find("Hello from the panel"), std::string::npos);

  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForText("Hello from the panel")) << tmux.Text();
  EXPECT_EQ(tmux.Text().find("needs a terminal"), std::string::npos) << tmux.Text();
  tmux.SendKeys("q");
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
  auto cells = tmux.Cells();
  ASSERT_GE(cells.size(), 13u);
  EXPECT_EQ(Chars(cells, 13, 20, 40), "                Key 113                 ");
}

TEST_F(TerminalE2eTest, TooSmallTerminalEndsWithTheAccountOfAHeadlessRun) {
  TmuxTerminal tmux(Quoted(kDemo), "tmux-256color", 60, 20);
  ASSERT_TRUE(tmux.started());
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
  std::string text = tmux.Text();
  EXPECT_NE(text.find("Lorvantool needs a terminal of at least 80 x 24"), std::string::npos);
  // What the demo reported, then the final screen's texts without their frames.
  EXPECT_NE(text.find("\nLorvantool panel demo\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nDemo\nHello from the panel\nBlinking\n"), std::string::npos) << text;
}

TEST_F(TerminalE2eTest, TwentyFourRowsLeaveOutTheBlankStatusLineOnceTheTerminalFits) {
  TmuxTerminal tmux(Quoted(kDemo) + " --wait", "tmux-256color", 80, 23);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("This one is 80 x 23.")) << tmux.Text();

  tmux.Resize(80, 24);
  ASSERT_TRUE(tmux.WaitForText("Hello from the panel")) << tmux.Text();
  auto cells = tmux.Cells();
  ASSERT_EQ(cells.size(), 24u) << tmux.Text();
  EXPECT_EQ(Chars(cells, 1, 30, 21), "Lorvantool panel demo");
  EXPECT_EQ(Chars(cells, 9, 19, 42), "╔" + Repeat("═", 17) + " Demo " + Repeat("═", 17) + "╗");
  EXPECT_EQ(Chars(cells, 14, 19, 42), "╚" + Repeat("═", 40) + "╝");
  EXPECT_EQ(Chars(cells, 24, 1, 80), Repeat("░", 80)) << "row 24 of the screen, not row 25";

  tmux.SendKeys("q");
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
  // The prompt takes the last row: the picture moved up one row and stays whole below row 1.
  EXPECT_EQ(tmux.Format("#{cursor_x},#{cursor_y}"), "0,23");
  cells = tmux.Cells();
  ASSERT_GE(cells.size(), 13u);
  EXPECT_EQ(Chars(cells, 12, 20, 40), "                Key 113                 ");
}

TEST_F(TerminalE2eTest, TwentyFourRowsShowTheStatusLineInPlaceOfAnEmptyRow24) {
  TmuxTerminal tmux(Quoted(kDemo) + " --status", "tmux-256color", 80, 24);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("Ziping")) << tmux.Text();
  auto cells = tmux.Cells();
  ASSERT_EQ(cells.size(), 24u) << tmux.Text();
  EXPECT_EQ(Chars(cells, 1, 30, 21), "Lorvantool panel demo");
  EXPECT_EQ(Chars(cells, 10, 19, 42), "║          Hello from the panel          ║");
  EXPECT_EQ(Chars(cells, 24, 28, 25), "Ziping C:\\LOR\\1221TXT.001");
  EXPECT_EQ(cells[23][0].bg, Ansi(1)) << "the status line's own colours";
  EXPECT_EQ(Chars(cells, 23, 1, 80), Repeat("░", 80));
  tmux.SendKeys("q");
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
}

// The same screen with a panel whose frame reaches row 24, at both sizes.
TEST_F(TerminalE2eTest, TwentyFourRowsMoveTheScreenUpWhenRow24HoldsAFrame) {
  for (int height : {25, 24}) {
    SCOPED_TRACE(testing::Message() << "80 x " << height);
    TmuxTerminal tmux(Quoted(kDemo) + " --status-tall", "tmux-256color", 80, height);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitForText("Ziping")) << tmux.Text();
    auto cells = tmux.Cells();
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(height)) << tmux.Text();
    const int shift = 25 - height;  // the header row is left out on 24 rows
    EXPECT_EQ(Chars(cells, 1, 30, 21), shift ? Repeat("░", 21) : "Lorvantool panel demo");
    EXPECT_EQ(Chars(cells, 10 - shift, 19, 42), "║          Hello from the panel          ║");
    EXPECT_EQ(Chars(cells, 23 - shift, 27, 25), "Last row of the low panel");
    EXPECT_EQ(Chars(cells, 24 - shift, 9, 62), "╚" + Repeat("═", 60) + "╝");
    EXPECT_EQ(Chars(cells, 25 - shift, 28, 25), "Ziping C:\\LOR\\1221TXT.001");
    tmux.SendKeys("q");
    ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
  }
}

TEST_F(TerminalE2eTest, MouseClickInOneWriteStillEndsTheWait) {
  TmuxTerminal tmux(Quoted(kDemo) + " --wait", "tmux-256color");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("Hello from the panel")) << tmux.Text();
  // tmux-256color reports the mouse as X10: ESC [ M, 32 + button, 33 + x, 33 + y; a release
  // is button 3. Press and release in one write arrive as the release alone.
  tmux.SendHex({"1b", "5b", "4d", "20", "2a", "2a", "1b", "5b", "4d", "23", "2a", "2a"});
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
  EXPECT_NE(tmux.Text().find("Left pressed"), std::string::npos) << tmux.Text();
}

TEST_F(TerminalE2eTest, ChildWritesBelowTheBannerAndThePictureComesBack) {
  TmuxTerminal tmux(Quoted(kDemo) + " --child", "tmux-256color");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("child says hello")) << tmux.Text();
  std::istringstream text(tmux.Text());
  std::vector<std::string> rows;
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[0], "╒" + Repeat("═", 76) + "╕");
  EXPECT_EQ(rows[4], "child");
  EXPECT_EQ(rows[6], "child says hello") << "the child starts at the program's cursor";

  tmux.SendKeys("x");
  tmux.SendKey("Enter");
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
  EXPECT_EQ(tmux.Text().find("child says hello"), std::string::npos) << tmux.Text();
  EXPECT_NE(tmux.Text().find("║          Hello from the panel          ║"), std::string::npos)
      << tmux.Text();
  EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
}

TEST_F(TerminalE2eTest, DumbTerminalGetsThePlainAccount) {
  TmuxTerminal tmux("TERM=dumb " + Quoted(kDemo), "tmux-256color");
  ASSERT_TRUE(tmux.started());
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr();
  // Plain lines: the report, a blank line, then the rows with something new to read.
  std::string text = tmux.Text();
  EXPECT_EQ(text.rfind("Lorvantool panel demo\n\n" + Repeat("░", 18) + "╔", 0), 0u) << text;
  EXPECT_NE(text.find("\n" + Repeat("░", 18) + "║          Hello from the panel          ║" +
                      Repeat("░", 20) + "\n"),
            std::string::npos)
      << text;
  // Why there is no full screen, once, on standard error.
  EXPECT_EQ(tmux.Stderr(),
            "lorpurge: TERM is dumb: no full screen, a plain-text account instead\n");
}

// ---- lorpurge itself in the terminal -----------------------------------------------------

const std::string kLorpurge = LORVANT_BINARY_DIR "/lorpurge";

// A board of the test's own and the shell command that runs lorpurge on it: its
// environment, libfaketime from 2026-12-21 10:00 on (speed: "x10" runs the waits ten times
// faster, "" in real time), and the command.
class PurgeInTerminal : public TerminalE2eTest {
 protected:
  void SetUp() override {
    TerminalE2eTest::SetUp();
    if (IsSkipped()) return;
    if (lorvant::testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is missing";
    board_.WriteStandardBoard();
    const std::string today = lorvant::testing::kFakeToday;
    board_.Write(BoardFixture::kDownloadTxt,
                 lorvant::testing::JoinLines(
                     {lorvant::testing::DownloadLine("OLD", "01-15-2026", "A.ZIP"),
                      lorvant::testing::DownloadLine("NEW", today, "B.ZIP"),
                      lorvant::testing::DownloadLine("OLD", "02-15-2026", "C.ZIP")}));
    board_.Write(BoardFixture::kCallerLog, lorvant::testing::CallBlock("01-15-26", "JOHN DOE") +
                                               lorvant::testing::CallBlock("12-20-26", "ANN LEE"));
  }

  std::string Command(const std::string& argument, const std::string& speed = " x10") {
    std::string command = "env";
    const std::vector<std::string> entries = board_.Env().Entries();
    for (const std::string& entry : entries) command += " " + Quoted(entry);
    command += " " + Quoted("LD_PRELOAD=" + lorvant::testing::FakeTimeLibrary());
    command += " " + Quoted("FAKETIME=@2026-12-21 10:00:00" + speed);
    return command + " " + Quoted(kLorpurge) + " " + Quoted(argument);
  }

  BoardFixture board_;
};

struct TotalsCase {
  const char* name;
  const char* command;
  const char* purged;        // the purged line of the totals
  int totalsRow, purgedRow;  // the screen rows of "* TOTALS *" and of the purged line
  int frameTop, frameBottom;
  friend void PrintTo(const TotalsCase& c, std::ostream* os) { *os << c.name; }
};

class PurgeTotalsInTerminal : public PurgeInTerminal,
                              public ::testing::WithParamInterface<std::tuple<TotalsCase, int>> {};

TEST_P(PurgeTotalsInTerminal, TheTotalsPanelStaysWholeAfterTheEnd) {
  const auto& [c, height] = GetParam();
  TmuxTerminal tmux(Command(c.command), "tmux-256color", 80, height);
  ASSERT_TRUE(tmux.started());
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr() << tmux.Text();
  auto cells = tmux.Cells();
  // The capture leaves out the blank rows at the bottom (the prompt's, here).
  ASSERT_GE(cells.size(), static_cast<std::size_t>(c.frameBottom - (25 - height))) << tmux.Text();
  // On 24 rows the shell prompt takes the last row: the picture moved up one.
  const int up = 25 - height;
  EXPECT_EQ(Chars(cells, c.purgedRow - up, 29, 22), c.purged) << tmux.Text();
  EXPECT_EQ(Chars(cells, c.totalsRow - up, 35, 10), "* TOTALS *") << tmux.Text();
  EXPECT_EQ(Chars(cells, c.frameTop - up, 4, 1), "╔") << tmux.Text();
  EXPECT_EQ(Chars(cells, c.frameBottom - up, 4, 73),
            "╚" + Repeat("═", 10) + " Purged entries are archived in the home directory " +
                Repeat("═", 10) + "╝")
      << tmux.Text();
  EXPECT_EQ(tmux.Format("#{cursor_y}"), std::to_string(height - 1)) << "the prompt's row";
}

INSTANTIATE_TEST_SUITE_P(
    Purges, PurgeTotalsInTerminal,
    ::testing::Combine(::testing::Values(TotalsCase{"DownloadList", "/TextDays:30",
                                                    "Total Lines Purged  :2", 11, 13, 9, 16},
                                         TotalsCase{"CallerLog", "/CallDays:1:30",
                                                    "Total Lines Purged  :4", 6, 8, 4, 23}),
                       ::testing::Values(25, 24)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "At" +
             std::to_string(std::get<1>(info.param)) + "Rows";
    });

// A typo at the terminal: the help panel, and what was wrong in words below it, on the
// screen that stays; nothing more on standard error.
TEST_F(PurgeInTerminal, ARejectedArgumentIsShownBelowTheHelpPanel) {
  TmuxTerminal tmux(Command("/TextDays:365"), "tmux-256color");
  ASSERT_TRUE(tmux.started());
  ASSERT_EQ(tmux.WaitForExit(), 2) << tmux.Stderr() << tmux.Text();
  const std::string text = tmux.Text();
  EXPECT_NE(text.find("Command Line Syntax To Purge Caller Logs"), std::string::npos) << text;
  EXPECT_NE(text.find("Argument rejected: TEXTDAYS:365 (the number of days to keep must be"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("363, not \"365\")"), std::string::npos) << text;
  EXPECT_EQ(tmux.Stderr(), "");
}

// A notice the last screen shows is read there; standard error does not repeat it.
TEST_F(PurgeInTerminal, ANoticeTheLastScreenShowsIsNotRepeatedOnStandardError) {
  std::filesystem::remove(board_.Host("C:\\PCB\\PCBOARD.DAT"));
  TmuxTerminal tmux(Command("/TextDays:30"), "tmux-256color");
  ASSERT_TRUE(tmux.started());
  ASSERT_EQ(tmux.WaitForExit(), 4) << tmux.Stderr() << tmux.Text();
  const std::string text = tmux.Text();
  EXPECT_NE(text.find("PCBOARD.DAT"), std::string::npos) << text;
  EXPECT_EQ(tmux.Stderr().find("PCBOARD.DAT"), std::string::npos) << tmux.Stderr();
}

TEST_F(PurgeInTerminal, TheStatusLineOfAMissingLogStandsOnTheLastOf24Rows) {
  board_.Write(BoardFixture::kDownloadTxt, "");
  std::filesystem::remove(board_.Host(BoardFixture::kDownloadTxt));
  // In real time: the message stays about four seconds, long enough to be seen.
  TmuxTerminal tmux(Command("/TextDays:30", ""), "tmux-256color", 80, 24);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("Error Can Not Find")) << tmux.Text();
  auto cells = tmux.Cells();
  ASSERT_EQ(cells.size(), 24u);
  const std::string text = "Error Can Not Find C:\\PCB\\MAIN\\DOWNLOAD.TXT";
  EXPECT_EQ(Chars(cells, 24, 19, static_cast<int>(text.size())), text) << tmux.Text();
  EXPECT_EQ(cells[23][0].bg, Ansi(4)) << "white on red";
  EXPECT_EQ(Chars(cells, 1, 22, 37), "Lorvantool v1.0   Purge Caller(x) Log");
  ASSERT_TRUE(tmux.WaitForExit().has_value()) << tmux.Stderr();
}

TEST_F(PurgeInTerminal, APanelOfThePurgeShowsWholeOn24Rows) {
  // Another process holds the log locked: the purge shows its "Permission denied" panel
  // and tries again until the lock goes.
  auto lock = std::make_unique<lorvant::testing::HeldLock>(
      board_.Host(BoardFixture::kDownloadTxt),
      lorvant::testing::HeldLock::Kind::kOpenFileDescription, F_WRLCK);
  ASSERT_TRUE(lock->held());
  TmuxTerminal tmux(Command("/TextDays:30"), "tmux-256color", 80, 24);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("Permission denied opening file")) << tmux.Text();
  auto cells = tmux.Cells();
  ASSERT_EQ(cells.size(), 24u);
  EXPECT_EQ(Chars(cells, 13, 11, 2), "┌─") << tmux.Text();
  EXPECT_EQ(Chars(cells, 14, 13, 34), "  Permission denied opening file :") << tmux.Text();
  EXPECT_EQ(Chars(cells, 20, 11, 1), "└") << tmux.Text();
  lock.reset();
  ASSERT_EQ(tmux.WaitForExit(), 10) << tmux.Stderr() << tmux.Text();
  EXPECT_NE(tmux.Text().find("Total Lines Purged  :2"), std::string::npos) << tmux.Text();
}

// The account in the locale's character set: UTF-8 where it is UTF-8, plain ASCII otherwise.
struct LocaleCase {
  const char* name;
  const char* locale;
  std::string shade, frame;  // the background's shade and the panel's double vertical line
  friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }
};

class HeadlessDemo : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(HeadlessDemo, PrintsItsAccountIntoAPipeAndNeverWaits) {
  // A terminal type is set, but the output is no terminal: nothing waits for one.
  RunResult run =
      RunProgram({kDemo}, {"TERM=xterm-256color", std::string("LC_ALL=") + GetParam().locale});
  ASSERT_EQ(run.status, 10);
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The report, a blank line and the panel's rows: the rows of shade alone are left out, and
  // so is the header, which the report told already.
  ASSERT_EQ(lines.size(), 2u + 4u) << run.out;
  EXPECT_EQ(lines[0], "Lorvantool panel demo");
  EXPECT_EQ(lines[1], "");
  const std::string shade = GetParam().shade, frame = GetParam().frame;
  EXPECT_EQ(lines[3], Repeat(shade, 18) + frame + "          Hello from the panel          " +
                          frame + Repeat(shade, 20));
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no terminal codes in the account";
  if (std::string(GetParam().locale) == "C") {
    for (char c : run.out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "ASCII only";
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, HeadlessDemo,
                         ::testing::Values(LocaleCase{"Utf8", "C.UTF-8", "░", "║"},
                                           LocaleCase{"CLocale", "C", ".", "|"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
