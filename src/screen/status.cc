#include "screen/status.h"

#include <optional>

#include "screen/screen.h"
#include "screen/ticks.h"
#include "system/trim.h"

namespace lorvant {

namespace {

constexpr int kStatusRow = 25;
constexpr int kWhite = 15, kBlue = 1;
constexpr int kWaitPasses = 5;
constexpr int kPausesPerPass = 9;
constexpr uint16_t kPauseTicks = 2;

void PrintStatusRow(Grid& grid, std::string_view text, int background) {
  grid.Color(kWhite, background);
  grid.Locate(kStatusRow, 1);
  grid.Print(Center80(text), false);
}

bool ButtonsDiffer(const PointerState& a, const PointerState& b) {
  return a.left != b.left || a.right != b.right;
}

std::optional<int> PendingKey(Screen& screen) {
  return screen.backend ? screen.backend->PollKey() : std::nullopt;
}

// Up to nine two-tick pauses; true when a button changed from the reference.
bool PauseWatchingButtons(ProgramContext& ctx, const PointerState& reference, bool keyPending) {
  for (int i = 0; i < kPausesPerPass; ++i) {
    WaitTicks(ctx, kPauseTicks);
    if (ButtonsDiffer(ctx.screen->panels.PointerPoll(), reference)) return true;
    if (keyPending) return false;
  }
  return false;
}

}  // namespace

std::string CenterIn(std::string_view text, int width) {
  std::string trimmed = TrimBlanks(text);
  const int room = width - static_cast<int>(trimmed.size());
  if (room <= 0) return trimmed;
  std::string result(static_cast<std::size_t>(room / 2), ' ');
  result += trimmed;
  result.append(static_cast<std::size_t>(room - room / 2), ' ');
  return result;
}

std::string Center80(std::string_view text) { return CenterIn(text, kScreenCols); }

// The account of a headless run carries every status message; the blank bar says nothing.
void StatusLineShow(ProgramContext& ctx, std::string_view text, int background) {
  PrintStatusRow(ctx.screen->grid, text, background);
  const std::string trimmed = TrimBlanks(text);
  if (!trimmed.empty()) ctx.screen->Report(trimmed);
}

void StatusLineClear(ProgramContext& ctx) { PrintStatusRow(ctx.screen->grid, "", kBlue); }

void WaitForKey(ProgramContext& ctx) {
  Beep(ctx);
  Screen& screen = *ctx.screen;
  const PointerState reference = screen.panels.PointerPoll();
  PrintStatusRow(screen.grid, "Press a key to continue", kBlue);
  for (int pass = 1; pass <= kWaitPasses; ++pass) {
    const bool keyPending = PendingKey(screen).has_value();
    screen.grid.Locate(kStatusRow, 1);
    screen.grid.Print(" " + std::to_string(pass) + " ", false);
    const bool buttonChanged = PauseWatchingButtons(ctx, reference, keyPending);
    if (buttonChanged || keyPending) break;
  }
  PrintStatusRow(screen.grid, "", kBlue);
}

}  // namespace lorvant
