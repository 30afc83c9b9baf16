#include "screen/status.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "screen/panel_handles.h"
#include "screen/screen.h"
#include "screen/ticks.h"
#include "system/dos_path.h"
#include "system/trim.h"

namespace lorvant {
namespace {

constexpr int kStatusRow = 25;

constexpr int kWaitPasses = 5;
constexpr int kPausesPerPass = 9;
constexpr uint16_t kPauseTicks = 2;

// The records of the installation's text resource that the notices show.
constexpr double kMissingFileRecord = 102;     // the first line of the missing-file notice
constexpr double kMissingFileTailRecord = 87;  // after the file's name
constexpr double kNodeConfigHeadingRecord = 211;
constexpr double kNodeConfigFirstLineRecord = 212;  // and the two after it
constexpr double kNodeConfigLastRecord = 49;        // under the separator

constexpr char kShadeLight = '\xB0';   // the filled gauge
constexpr char kShadeMedium = '\xB1';  // the empty gauge
constexpr int kGaugeCells = 49;

// The gauge's frame, CP437: "╒═ 0% ═══...═ 50% ═══...═ 100% ═╕", "│ ... │", "╘═══...═╛".
std::string GaugeTop() {
  return "\xD5\xCD 0% " + std::string(19, '\xCD') + " 50% " + std::string(18, '\xCD') +
         " 100% \xCD\xB8";
}
std::string GaugeBody() { return "\xB3" + std::string(54, ' ') + "\xB3"; }
std::string GaugeBottom() { return "\xD4" + std::string(54, '\xCD') + "\xBE"; }

// num / den rounded to the nearest integer, halves to the even neighbour (den > 0), done on
// the exact values so that 24.5 is a true half.
int64_t RoundHalfEven(int64_t num, int64_t den) {
  if (num < 0) return -RoundHalfEven(-num, den);
  int64_t quotient = num / den;
  int64_t twice = 2 * (num % den);
  if (twice > den || (twice == den && quotient % 2 != 0)) ++quotient;
  return quotient;
}

Screen& ScreenOf(ProgramContext& ctx) { return *ctx.screen; }

// Row 25 from column 1 in white on blue, without ending the line.
void PrintStatusRow(ProgramContext& ctx, std::string_view text) {
  Grid& grid = ScreenOf(ctx).grid;
  grid.Color(kWhite, kBlue);
  grid.Locate(kStatusRow, 1);
  grid.Print(text, false);
}

bool ButtonsDiffer(const PointerState& a, const PointerState& b) {
  return a.left != b.left || a.right != b.right;
}

std::optional<int> PendingKey(ProgramContext& ctx) {
  ScreenBackend* backend = ScreenOf(ctx).backend;
  return backend ? backend->PollKey() : std::nullopt;
}

// One pass of the count: the pass number on the status bar, then up to nine two-tick pauses
// that a key or a change of the mouse buttons cuts short. True when the wait is to end.
bool WaitPass(ProgramContext& ctx, int pass, const PointerState& reference) {
  Screen& screen = ScreenOf(ctx);
  bool keyPressed = PendingKey(ctx).has_value();
  screen.grid.Locate(kStatusRow, 1);
  // Built from a named string: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
  // `" " + std::to_string(pass)`, where the literal is inserted in front of a temporary.
  const std::string number = std::to_string(pass);
  screen.grid.Print(" " + number + " ", false);
  bool buttonsChanged = false;
  for (int pause = 0; pause < kPausesPerPass; ++pause) {
    WaitTicks(ctx, kPauseTicks);
    buttonsChanged = ButtonsDiffer(screen.panels.PointerPoll(), reference);
    if (buttonsChanged || keyPressed) break;
  }
  return buttonsChanged || keyPressed;
}

void ReportLine(ProgramContext& ctx, std::string_view line) {
  std::string text = TrimBlanks(line);
  if (!text.empty()) ScreenOf(ctx).Report(text);
}

// A line of a notice: in the account, and on standard error in a headless run.
void NoticeLine(ProgramContext& ctx, std::string_view line) {
  std::string text = TrimBlanks(line);
  if (!text.empty()) ScreenOf(ctx).Notice(text);
}

}  // namespace

std::string Center80(std::string_view text) { return CenterIn(text, 80); }

std::string CenterIn(std::string_view text, int width) {
  std::string trimmed = TrimBlanks(text);
  int d = width - static_cast<int>(trimmed.size());
  if (d <= 0) return trimmed;
  return std::string(static_cast<std::size_t>(d / 2), ' ') + trimmed +
         std::string(static_cast<std::size_t>(d - d / 2), ' ');
}

std::string MiddleEllipsis(std::string_view text, std::size_t width) {
  constexpr std::string_view kEllipsis = "...";
  if (text.size() <= width) return std::string(text);
  if (width <= kEllipsis.size()) return std::string(text.substr(text.size() - width));
  const std::size_t kept = width - kEllipsis.size();
  const std::size_t head = kept / 2;  // the end, with the file name, gets the odd one
  return std::string(text.substr(0, head)) + std::string(kEllipsis) +
         std::string(text.substr(text.size() - (kept - head)));
}

void StatusLineShow(ProgramContext& ctx, std::string_view text, int background) {
  Grid& grid = ScreenOf(ctx).grid;
  grid.Color(kWhite, background);
  grid.Locate(kStatusRow, 1);
  grid.Print(Center80(text), false);
  // A message on red tells of a failure or a refusal.
  if (background == kRed) {
    NoticeLine(ctx, text);
  } else {
    ReportLine(ctx, text);
  }
  ScreenOf(ctx).Show();
}

void StatusLineClear(ProgramContext& ctx) { PrintStatusRow(ctx, Center80("")); }

void WaitForKey(ProgramContext& ctx) {
  Beep(ctx);
  if (!SomeoneWatches(ctx)) return;  // no key can come, and nobody reads the panel
  PointerState reference = ScreenOf(ctx).panels.PointerPoll();
  PrintStatusRow(ctx, Center80("Press a key to continue"));
  for (int pass = 1; pass <= kWaitPasses; ++pass) {
    if (WaitPass(ctx, pass, reference)) break;
  }
  PrintStatusRow(ctx, Center80(""));
}

namespace {

// The notices' texts; a context without a text resource (a test, a tool) reads empty texts.
std::string TextRecord(ProgramContext& ctx, double n) {
  return ctx.texts.Record ? ctx.texts.Record(n) : std::string();
}

}  // namespace

void MissingFileNotice(ProgramContext& ctx, std::string_view path, std::string_view hostPath) {
  Grid& grid = ScreenOf(ctx).grid;
  grid.Color(kWhite, kBlack);
  grid.Clear();
  std::string first = TextRecord(ctx, kMissingFileRecord);
  grid.Print(first, true);
  std::string second =
      "  " + ShownPath(path, hostPath) + " " + TextRecord(ctx, kMissingFileTailRecord);
  grid.Print(second, true);
  NoticeLine(ctx, first);
  NoticeLine(ctx, second);
  if (!hostPath.empty()) {
    const std::string third = "  (host path: " + std::string(hostPath) + ")";
    grid.Print(third, true);
    NoticeLine(ctx, third);
  }
  Sound(ctx, 1500, 20);
  WaitToBeRead(ctx, 16);
  Sound(ctx, 1000, 10);
  WaitToBeRead(ctx, 16);
  WaitToBeRead(ctx, 16);
}

void NoNodeConfigPanel(ProgramContext& ctx) {
  ctx.err.SiteCode = kNoNodeConfigSiteCode;
  ctx.err.scope = HandlerScope::kPurge;
  if (ctx.texts.Open) ctx.texts.Open();
  Panels& panels = ScreenOf(ctx).panels;
  PanelSpec spec{.row1 = 9,
                 .col1 = 10,
                 .row2 = 16,
                 .col2 = 70,
                 .textFore = kBlack,
                 .textBack = kLightGray,
                 .frameFore = kRed,
                 .frameBack = kLightGray,
                 .highlight = kWhite,
                 .modal = true,
                 .borderStyle = 1,
                 .title = ""};
  panels.PanelOpen(kNodeConfigPanel, spec);
  std::string heading = TextRecord(ctx, kNodeConfigHeadingRecord) + " ";
  panels.PanelLocate(0, 1);
  panels.PanelColor(kRed, kLightGray);
  panels.PanelPrint(4, heading);
  NoticeLine(ctx, heading);
  panels.PanelColor(kBlack, kLightGray);
  for (int k = 0; k <= 2; ++k) {
    std::string line = TextRecord(ctx, kNodeConfigFirstLineRecord + k);
    panels.PanelLocate(2 + k, 1);
    panels.PanelPrint(4, line);
    NoticeLine(ctx, line);
  }
  panels.PanelSeparator(7);
  std::string last = TextRecord(ctx, kNodeConfigLastRecord);
  panels.PanelLocate(8, 13);
  panels.PanelPrint(4, last);
  NoticeLine(ctx, last);
  WaitForKey(ctx);
  panels.PanelClose(kNodeConfigPanel);
}

void ProgressPanelOpen(ProgramContext& ctx) {
  Panels& panels = ScreenOf(ctx).panels;
  PanelSpec spec{.row1 = 10,
                 .col1 = 10,
                 .row2 = 14,
                 .col2 = 69,
                 .textFore = kLightGray,
                 .textBack = kBlack,
                 .frameFore = kBlue,
                 .frameBack = kBlack,
                 .highlight = kLightCyan,
                 .modal = true,
                 .borderStyle = 2,
                 .title = "Status"};
  panels.PanelOpen(kProgressPanel, spec);
  panels.PanelColor(kWhite, kBlack);
  const std::string lines[] = {GaugeTop(), GaugeBody(), GaugeBottom()};
  for (int r = 2; r <= 4; ++r) {
    panels.PanelLocate(r, 3);
    panels.PanelPrint(1, lines[r - 2]);
  }
  panels.PanelLocate(3, 6);
  panels.PanelColor(kLightGray, kBlue);
  panels.PanelPrint(1, std::string(kGaugeCells, kShadeMedium));
  panels.PanelColor(kRed, kBlack);
}

void ProgressUpdate(ProgramContext& ctx, int16_t done, int16_t total, int16_t barCells) {
  ctx.err.SiteCode = kProgressSiteCode;
  if (total <= 0) return;
  Panels& panels = ScreenOf(ctx).panels;
  int64_t percent = RoundHalfEven(int64_t{done} * 100, total);
  int64_t cells = RoundHalfEven(percent * barCells, 100);
  // A source that changes length under the copy must not draw past the gauge's end.
  cells = std::clamp<int64_t>(cells, 0, barCells);
  panels.PanelColor(kLightRed, kBlack);
  panels.PanelLocate(3, 6);
  panels.PanelPrint(1, std::string(static_cast<std::size_t>(cells), kShadeLight));
  panels.PanelColor(kWhite, kBlack);
  panels.PanelLocate(5, 27);
  panels.PanelPrint(-1, std::to_string(percent) + "% Done");
}

}  // namespace lorvant
