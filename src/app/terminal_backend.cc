#include "app/terminal_backend.h"

#include <curses.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

#include "app/headless_backend.h"
#include "screen/short_view.h"
#include "screen/word_wrap.h"
#include "system/trim.h"

namespace lorvant {
namespace {

constexpr int kCells = kScreenRows * kScreenCols;
constexpr std::size_t kMaxPendingKeys = 16;  // about what a PC keyboard buffer held
constexpr std::size_t kMaxPendingMouse = 64;
constexpr char kTooSmall[] = "Lorvantool needs a terminal of at least 80 x 24";
// Enough to remember every notice of a run; past it the rest go unremembered.
constexpr std::size_t kMaxToldLines = 10000;
// How the lines of an error box are told (errors/error_box.h); the box shows them without it.
constexpr std::string_view kBoxPrefix = "Error! ";

std::string CollapsedBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The screen's rows, one after another.
std::string ScreenRowsJoined(const Grid& grid) {
  std::string joined;
  for (int row = 1; row <= kScreenRows; ++row) {
    joined += grid.RowText(row);
    joined += ' ';
  }
  return joined;
}

// The text screen's colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown, grey)
// in curses' order.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The locale says what the terminal shows: under UTF-8 the grid's CP437 is drawn as its
// Unicode characters; under any other character set (LC_ALL=C, a VT100) the frames, shades
// and blocks come from the terminal's own line-drawing set, which ncurses replaces by ASCII
// where the terminal has none, and the rest is plain ASCII. Forcing a UTF-8 locale instead
// would send bytes that such a terminal cannot show.
bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The terminal's line-drawing character for a CP437 frame, shade or block, or 0 for none.
// Double lines have no counterpart in the VT100 set and are drawn single.
chtype LineDrawing(uint8_t ch) {
  switch (ch) {
    case 0xC4:
    case 0xCD:
      return ACS_HLINE;
    case 0xB3:
    case 0xBA:
      return ACS_VLINE;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return ACS_ULCORNER;
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7:
      return ACS_URCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3:
      return ACS_LLCORNER;
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD:
      return ACS_LRCORNER;
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7:
      return ACS_LTEE;
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6:
      return ACS_RTEE;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return ACS_TTEE;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return ACS_BTEE;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return ACS_PLUS;
    case 0xB0:
      return ACS_BOARD;
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return ACS_BLOCK;
    case 0xF8:
      return ACS_DEGREE;
    case 0xF1:
      return ACS_PLMINUS;
    case 0xF9:
    case 0xFA:
    case 0x07:
      return ACS_BULLET;
    default:
      return 0;
  }
}

// A cell's character where the locale is not UTF-8: line drawing, or ASCII.
chtype NarrowGlyph(uint8_t ch) {
  if (const chtype drawing = LineDrawing(ch); drawing != 0) return drawing;
  const std::string ascii = Cp437ToAscii(std::string_view(reinterpret_cast<const char*>(&ch), 1));
  return static_cast<unsigned char>(ascii.empty() ? ' ' : ascii.front());
}

// With empty smcup and rmcup the run stays on the terminal's main screen, so its last
// frame is still there after the program ends. They must be emptied between an endwin and
// the next refresh: blanking them before ncurses has started does not take.
void KeepMainScreen() {
  def_prog_mode();
  endwin();
  for (const char* name : {"smcup", "rmcup"}) {
    char* value = tigetstr(name);
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) value[0] = '\0';
  }
  reset_prog_mode();
  refresh();
}

void SetUpTerminal(bool colour) {
  if (colour && has_colors()) {
    start_color();
    use_default_colors();  // without it endwin blanks the bottom row
  }
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);  // a lone Escape must not hold up a poll
  // Without mouseinterval(0) a press and a release arrive as one late release.
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED, nullptr);
  mouseinterval(0);
  curs_set(0);  // a cursor hopping over the panels as the scan draws them would only flicker
}

bool TerminalTooSmall() { return LINES < kShortScreenRows || COLS < kScreenCols; }

// On 24 rows one row of the grid is left out (screen/short_view.h); 0 when all 25 fit.
int LeftOutOnThisTerminal(int leftOutOn24) { return LINES < kScreenRows ? leftOutOn24 : 0; }

wchar_t Glyph(uint8_t ch) {
  char32_t cp = Cp437ToUnicode(ch);
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return L' ';
  auto wc = static_cast<wchar_t>(cp);
  return wcwidth(wc) == 1 ? wc : L'?';  // a wide or unprintable glyph would shift the row
}

// Writes a terminfo string without its padding delays ("$<5>"), which no terminal that
// runs this program still needs.
void WriteCapability(std::FILE* out, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    std::fputc(*p, out);
  }
}

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::Start(std::FILE* out, std::FILE* in,
                                                        const char* term, NowFunction now,
                                                        bool colour) {
  const bool unicode = LocaleIsUtf8();
  SCREEN* started = newterm(term, out, in);
  if (started == nullptr) return nullptr;
  set_term(started);
  KeepMainScreen();
  SetUpTerminal(colour);
  auto backend =
      std::unique_ptr<TerminalBackend>(new TerminalBackend(started, out, std::move(now)));
  backend->unicode_ = unicode;
  backend->colour_ = colour && has_colors();
  return backend;
}

TerminalBackend::TimePoint TerminalBackend::CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

TerminalBackend::TerminalBackend(screen* started, std::FILE* out, NowFunction now)
    : screen_(started), out_(out), now_(std::move(now)) {}

TerminalBackend::~TerminalBackend() {
  Close();
  delscreen(screen_);
}

void TerminalBackend::Show(const Grid& grid, bool force) {
  if (closed_ || suspended_) return;
  TimePoint now = now_();
  if (!force && updatedOnce_ && now - lastUpdate_ < kMinUpdateInterval) return;
  lastUpdate_ = now;
  updatedOnce_ = true;
  Capture(grid);
  Pump();
  Render();
}

bool TerminalBackend::UpdateDue() const {
  if (closed_ || suspended_) return false;
  return !updatedOnce_ || now_() - lastUpdate_ >= kMinUpdateInterval;
}

void TerminalBackend::Capture(const Grid& grid) {
  for (int i = 0; i < kCells; ++i) latest_[i] = grid.At(i / kScreenCols + 1, i % kScreenCols + 1);
  cursorRow_ = grid.row();
  cursorCol_ = grid.col();
  leftOutOn24_ = RowLeftOut(grid);
  hasPicture_ = true;
}

bool TerminalBackend::Pump() {
  bool resized = false;
  for (int ch = getch(); ch != ERR; ch = getch()) {
    if (ch == KEY_RESIZE) {
      resized = true;
    } else if (ch == KEY_MOUSE) {
      ReadMouse();
    } else if (keys_.size() < kMaxPendingKeys) {
      keys_.push_back(ch);
    }
  }
  if (resized) redrawAll_ = true;
  return resized;
}

void TerminalBackend::ReadMouse() {
  MEVENT event;
  if (getmouse(&event) != OK) return;
  PointerState state = mouseQueue_.empty() ? mouse_ : mouseQueue_.back();
  state.row = event.y + 1;
  state.col = event.x + 1;
  auto apply = [&](mmask_t pressed, mmask_t released, bool PointerState::*button) {
    if (event.bstate & pressed) {
      state.*button = true;
      QueueMouse(state);
    }
    if (event.bstate & released) {
      // A press and its release in one write arrive as the release alone: the click still
      // has to reach a program that compares two polls.
      if (!(state.*button)) {
        state.*button = true;
        QueueMouse(state);
      }
      state.*button = false;
      QueueMouse(state);
    }
  };
  apply(BUTTON1_PRESSED, BUTTON1_RELEASED, &PointerState::left);
  apply(BUTTON3_PRESSED, BUTTON3_RELEASED, &PointerState::right);
}

void TerminalBackend::QueueMouse(const PointerState& state) {
  // Nobody polls: keep only where the buttons are now.
  if (mouseQueue_.size() >= kMaxPendingMouse) mouseQueue_.clear();
  mouseQueue_.push_back(state);
}

std::optional<int> TerminalBackend::PollKey() {
  if (closed_ || suspended_) return std::nullopt;
  if (Pump()) Render();
  if (keys_.empty()) return std::nullopt;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

PointerState TerminalBackend::PollMouse() {
  if (!closed_ && !suspended_ && Pump()) Render();
  if (!mouseQueue_.empty()) {
    mouse_ = mouseQueue_.front();
    mouseQueue_.pop_front();
  }
  return mouse_;
}

void TerminalBackend::Render() {
  if (!hasPicture_) return;
  if (TerminalTooSmall()) {
    RenderTooSmall();
    return;
  }
  const int leftOut = LeftOutOnThisTerminal(leftOutOn24_);
  if (leftOut != drawnLeftOut_) redrawAll_ = true;  // every row below it moves
  if (redrawAll_) erase();
  for (int i = 0; i < kCells; ++i) {
    if (i / kScreenCols + 1 == leftOut) continue;
    if (redrawAll_ || latest_[i] != drawn_[i]) DrawCell(i, latest_[i], leftOut);
  }
  redrawAll_ = false;
  drawn_ = latest_;
  drawnLeftOut_ = leftOut;
  move(TerminalRow(cursorRow_) - 1, cursorCol_ - 1);
  refresh();
}

void TerminalBackend::RenderTooSmall() {
  erase();
  std::string size = "This one is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
  int row = LINES / 2 - 1;
  int width = static_cast<int>(sizeof(kTooSmall) - 1);
  mvaddstr(row < 0 ? 0 : row, width < COLS ? (COLS - width) / 2 : 0, kTooSmall);
  width = static_cast<int>(size.size());
  if (row + 1 < LINES) mvaddstr(row + 1, width < COLS ? (COLS - width) / 2 : 0, size.c_str());
  refresh();
  redrawAll_ = true;  // the picture comes back whole once the terminal is large enough
}

int TerminalBackend::TerminalRow(int gridRow) const {
  const int leftOut = LeftOutOnThisTerminal(leftOutOn24_);
  return leftOut == 0 ? gridRow : ShortViewRow(gridRow, leftOut);
}

void TerminalBackend::DrawCell(int index, const Cell& cell, int leftOut) {
  int fore = AttrFore(cell.attr);
  int back = AttrBack(cell.attr);
  attr_t attrs = AttrBlink(cell.attr) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (colour_) {
    auto curses = static_cast<short>(kCursesColor[fore & 7]);
    if (fore >= 8) {
      if (COLORS >= 16) {
        curses = static_cast<short>(curses + 8);
      } else {
        attrs |= A_BOLD;
      }
    }
    pair = PairFor(curses, kCursesColor[back]);
  } else {
    if (fore >= 8) attrs |= A_BOLD;
    if (back != 0) attrs |= A_REVERSE;
  }
  // The bottom right cell reports an error because the cursor cannot move on; it is drawn.
  const int gridRow = index / kScreenCols + 1;
  const int row = leftOut == 0 ? gridRow : ShortViewRow(gridRow, leftOut);
  if (!unicode_) {
    mvaddch(row - 1, index % kScreenCols, NarrowGlyph(cell.ch) | attrs | COLOR_PAIR(pair));
    return;
  }
  wchar_t text[2] = {Glyph(cell.ch), L'\0'};
  cchar_t wide;
  setcchar(&wide, text, attrs, pair, nullptr);
  mvadd_wch(row - 1, index % kScreenCols, &wide);
}

short TerminalBackend::PairFor(short fore, short back) {
  short& pair = pairs_[fore * 8 + back];
  if (pair == 0 && nextPair_ < COLOR_PAIRS && init_pair(nextPair_, fore, back) == OK) {
    pair = nextPair_++;
  }
  return pair;  // out of pairs: the terminal's own colours
}

void TerminalBackend::Bell() {
  if (!closed_ && !suspended_) beep();
}

void TerminalBackend::SuspendForChild() {
  if (closed_ || suspended_) return;
  def_prog_mode();
  endwin();
  MoveCursorAfterEnd(cursorRow_, cursorCol_);
  std::fflush(out_);
  suspended_ = true;
}

void TerminalBackend::ResumeAfterChild() {
  if (closed_ || !suspended_) return;
  suspended_ = false;
  reset_prog_mode();
  clearok(curscr, TRUE);  // the child wrote over the picture: paint all of it again
  refresh();
}

void TerminalBackend::Finish(const Grid& grid) {
  if (closed_) return;
  ResumeAfterChild();
  Capture(grid);
  Pump();
  Render();
  const bool tooSmall = TerminalTooSmall();
  const int width = COLS;
  Close();
  if (tooSmall) {
    PrintAccount(grid, width);
  } else {
    PrintUnseenNotices(grid);
  }
}

void TerminalBackend::Summary(std::string_view line) {
  if (accountWidth_ > 0) PrintBroken(line);
}

void TerminalBackend::Report(std::string_view line) { Remember(line, false); }

void TerminalBackend::Notice(std::string_view line) { Remember(line, true); }

bool TerminalBackend::WriteToStandardError(std::string_view line) {
  Remember(line, true);
  return true;
}

void TerminalBackend::Remember(std::string_view line, bool notice) {
  std::string text = TrimBlanks(line);
  if (text.empty() || told_.size() >= kMaxToldLines) return;
  if (!toldSet_.insert(text).second) {
    if (notice) {
      for (auto& [told, isNotice] : told_) isNotice |= told == text;
    }
    return;
  }
  told_.emplace_back(std::move(text), notice);
}

// The picture never fit: the account of a headless run, without frames, each line broken
// at words to the terminal's width, so that no number or path is split.
void TerminalBackend::PrintAccount(const Grid& grid, int width) {
  accountWidth_ = std::max(width, 20);
  for (const auto& [line, notice] : told_) PrintBroken(line);
  std::vector<std::string> rows = ScreenWords(grid);
  bool first = true;
  for (const std::string& row : rows) {
    if (toldSet_.contains(row)) continue;
    if (first && !told_.empty()) std::fputs("\n", out_);
    first = false;
    PrintBroken(row);
  }
  std::fflush(out_);
}

// A notice the last screen shows is read there; the others follow on standard error.
void TerminalBackend::PrintUnseenNotices(const Grid& grid) {
  const std::string shown = CollapsedBlanks(ScreenRowsJoined(grid));
  for (const auto& [line, notice] : told_) {
    if (!notice) continue;
    std::string_view text = line;
    if (text.substr(0, kBoxPrefix.size()) == kBoxPrefix) text.remove_prefix(kBoxPrefix.size());
    if (shown.find(CollapsedBlanks(text)) != std::string::npos) continue;
    const std::string out = unicode_ ? Cp437ToUtf8(line) : Cp437ToAscii(line);
    std::fprintf(stderr, "lorpurge: %s\n", out.c_str());
  }
  std::fflush(stderr);
}

void TerminalBackend::PrintBroken(std::string_view line) {
  // Broken by characters, not bytes: the CP437 text has one byte per character.
  for (const std::string& part : BreakAtWords(line, static_cast<std::size_t>(accountWidth_))) {
    const std::string shown = unicode_ ? Cp437ToUtf8(part) : Cp437ToAscii(part);
    std::fprintf(out_, "%s\n", shown.c_str());
  }
  std::fflush(out_);
}

// After endwin the cursor stands at the bottom left of the terminal. It goes back where the
// program left it, as on DOS, and the newline of Close then puts the shell prompt on the next
// row: below the final picture, which nothing scrolls away.
void TerminalBackend::MoveCursorAfterEnd(int row, int col) {
  if (TerminalTooSmall()) return;
  char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) return;
  const char* move = tiparm(cup, TerminalRow(row) - 1, col - 1);
  if (move != nullptr) WriteCapability(out_, move);
}

void TerminalBackend::Close() {
  if (closed_) return;
  if (suspended_) {
    suspended_ = false;  // the terminal is in the shell's modes already
  } else {
    endwin();
    MoveCursorAfterEnd(cursorRow_, cursorCol_);
  }
  std::fputs("\n", out_);
  std::fflush(out_);
  closed_ = true;
}

}  // namespace lorvant
