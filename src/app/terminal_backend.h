// The screen shown in a real terminal through ncursesw: the 80 x 25 grid with CP437 drawn as
// Unicode, 16 colours where the terminal has them (bold for the bright foregrounds where it
// has 8), blink, keys and mouse buttons read without waiting, and the terminal bell.
//
// The run never switches to the alternate screen, so the last frame stays in the terminal
// after the program has ended and the shell prompt follows on the row below the program's
// cursor. A terminal of 24 rows shows 24 of the grid's 25 rows, leaving out the one that has
// nothing to read (screen/short_view.h). A terminal smaller than 80 x 24 shows a short message
// instead of a broken picture until it is made large enough; the run itself goes on.
//
// One terminal backend at a time: ncurses keeps one current screen per process.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "screen/backend.h"

struct screen;  // ncurses' SCREEN

namespace lorvant {

class TerminalBackend : public ScreenBackend {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using NowFunction = std::function<TimePoint()>;

  // Unforced updates closer together than this are skipped (about 30 a second).
  static constexpr std::chrono::milliseconds kMinUpdateInterval{33};

  // The monotonic clock at the resolution of the kernel's timer tick (a few milliseconds, far
  // below the interval between updates): a scan asks whether an update is due after every
  // entry it judges, millions of them, and this read costs a fifth of a precise one.
  static TimePoint CoarseNow();

  // Starts ncurses on the terminal behind out and in, of terminal type term. Returns null
  // when ncurses cannot drive it (an unknown type, for example). now is the monotonic clock
  // that paces the updates. Without colour (NO_COLOR) the screen is drawn with attributes
  // only: bold for the bright foregrounds, reverse video for a background. Under a locale
  // that is not UTF-8 the frames are the terminal's own line drawing (ASCII where it has
  // none) and every other character ASCII.
  static std::unique_ptr<TerminalBackend> Start(std::FILE* out, std::FILE* in, const char* term,
                                                NowFunction now = CoarseNow, bool colour = true);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Show(const Grid& grid, bool force) override;
  bool UpdateDue() const override;
  std::optional<int> PollKey() override;
  // Every button change reaches the program: a press and a release that arrive between two
  // polls come out as two states, one per poll.
  PointerState PollMouse() override;
  void Bell() override;
  // The screen shows what is reported; the lines are kept for an end on a terminal too
  // small for the picture, which then gives the account instead.
  void Report(std::string_view line) override;
  // A notice that the last screen does not show (a refusal under the help panel, the detail
  // of a failure) is written to standard error once the terminal is restored, once each.
  void Notice(std::string_view line) override;
  bool WriteToStandardError(std::string_view line) override;
  // The caller shows the screen (forced) first; the child then writes from the grid's cursor.
  void SuspendForChild() override;
  void ResumeAfterChild() override;
  // On a terminal smaller than 80 x 24 the end is the plain-text account of a headless run
  // (its lines broken at words to the terminal's width) instead of the picture.
  void Finish(const Grid& grid) override;
  void Summary(std::string_view line) override;

 private:
  TerminalBackend(screen* screen, std::FILE* out, NowFunction now);

  void Capture(const Grid& grid);
  bool Pump();  // reads all pending input; true when the terminal was resized
  void ReadMouse();
  void QueueMouse(const PointerState& state);
  void Render();
  void RenderTooSmall();
  void DrawCell(int index, const Cell& cell, int leftOut);
  int TerminalRow(int gridRow) const;  // where a grid row stands on this terminal
  short PairFor(short fore, short back);
  void MoveCursorAfterEnd(int row, int col);
  void Close();
  void Remember(std::string_view line, bool notice);
  void PrintAccount(const Grid& grid, int width);
  void PrintUnseenNotices(const Grid& grid);
  void PrintBroken(std::string_view line);

  screen* screen_;
  std::FILE* out_;
  NowFunction now_;
  TimePoint lastUpdate_{};
  bool updatedOnce_ = false;

  // The grid as last handed to a drawn update, and what stands in ncurses' window.
  std::array<Cell, kScreenRows * kScreenCols> latest_{};
  std::array<Cell, kScreenRows * kScreenCols> drawn_{};
  int cursorRow_ = 1, cursorCol_ = 1;
  bool redrawAll_ = true;
  bool hasPicture_ = false;        // latest_ holds a grid
  int leftOutOn24_ = kScreenRows;  // the row of latest_ that 24 rows leave out
  int drawnLeftOut_ = 0;           // the row left out of what stands in the window (0: none)

  std::array<short, 16 * 8> pairs_{};  // colour pair of (fore, back); 0 = not made yet
  short nextPair_ = 1;

  std::deque<int> keys_;
  std::deque<PointerState> mouseQueue_;  // button changes not yet polled
  PointerState mouse_;                   // the state the program last polled

  bool suspended_ = false;
  bool closed_ = false;
  bool unicode_ = true;  // the locale is UTF-8
  bool colour_ = true;   // the terminal has colours and NO_COLOR asks for none

  // What the run reported (CP437, trimmed), in order, and which lines were notices.
  std::vector<std::pair<std::string, bool>> told_;
  std::unordered_set<std::string> toldSet_;
  int accountWidth_ = 0;  // the terminal's width when the end was given as the account
};

}  // namespace lorvant
