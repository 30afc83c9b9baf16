/*
 * Draws the purge and restore screens and the held entries of a scan. OpenPurgePanel must have
 * made the purge panel current before an EntryPrinter draws. The printer then hangs itself into
 * the screen, fills a ring through Hold(), and DrawHeld() empties that ring oldest first.
 */
#include "report/purge_screen.h"

#include "commit/output.h"
#include "screen/screen.h"
#include "screen/status.h"

namespace lorvant {

namespace {

void DrawHeader(Screen& screen, std::string_view text) {
  Grid& grid = screen.grid;
  grid.Color(kWhite, kBlue);
  grid.Locate(1, 1);
  grid.Print(Center80(text), true);
}

}  // namespace

void DrawPurgeHeader(Screen& screen) {
  DrawHeader(screen, "Lorvantool v1.0   Purge Caller(x) Log");
}

void DrawRestoreHeader(Screen& screen) {
  DrawHeader(screen, "Lorvantool v1.0   Restore Purged Entries");
}

void OpenPurgePanel(ProgramContext& ctx, int row1, int row2, PurgeMode purgeMode) {
  OpenPurgePanel(ctx, row1, row2, PurgeTitle(purgeMode));
}

void OpenPurgePanel(ProgramContext& ctx, int row1, int row2, const std::string& title) {
  Panels& panels = ctx.screen->panels;
  PanelSpec spec;
  spec.row1 = row1;
  spec.col1 = 5;
  spec.row2 = row2;
  spec.col2 = 75;
  spec.textFore = kBrown;
  spec.textBack = kBlack;
  spec.frameFore = kWhite;
  spec.frameBack = kBlack;
  spec.highlight = kWhite;
  spec.borderStyle = 2;
  panels.PanelOpen(kPurgePanel, spec);
  panels.PanelLocate(0, 1);
  panels.PanelColor(kYellow, kRed);
  panels.PanelPrint(4, title);
  // The rows inside count from 1, so for rows 10 to 15 they are 1 to 6, and 15 - 10 + 2 = 7 is the
  // bottom border.
  panels.PanelLocate(row2 - row1 + 2, 1);
  panels.PanelColor(kWhite, kBlue);
  panels.PanelPrint(4, PanelNotice(ctx));
  panels.PanelColor(kWhite, kBlack);
  panels.PanelLocate(1, 1);
}

EntryPrinter::EntryPrinter(ProgramContext& ctx) : screen_(*ctx.screen), outer_(screen_.held) {
  text_.reserve(kEntryBytes + 16);
  screen_.held = this;
}

EntryPrinter::~EntryPrinter() {
  // Printers may nest, but must then go in reverse order, as each puts back the drawing it found.
  DrawHeld();
  screen_.held = outer_;
}

void EntryPrinter::DrawHeld() {
  Panels& panels = screen_.panels;
  // Entries are drawn only into the purge panel: another one on top means the scan is over.
  if (count_ == 0 || panels.current() != kPurgePanel) return;
  // With next_ 3 and count_ 5 the walk starts at (3 + 24 - 5) % 24 = 22 and takes slots 22, 23, 0,
  // 1, 2. Adding kHeldEntries first keeps the unsigned difference from wrapping.
  for (std::size_t i = (next_ + kHeldEntries - count_) % kHeldEntries; count_ > 0;
       i = (i + 1) % kHeldEntries, --count_) {
    const Entry& entry = held_[i];
    panels.PanelColor(entry.purged ? kYellow : kLightCyan, kBlack);
    text_.assign(entry.prefix);
    text_.append(entry.data, entry.length);
    panels.PanelPrint(1, text_);
  }
}

void EntryPrinter::KeepHeld() {
  for (std::size_t i = (next_ + kHeldEntries - count_) % kHeldEntries, n = count_; n > 0;
       i = (i + 1) % kHeldEntries, --n) {
    Entry& entry = held_[i];
    // Copied at an earlier buffer change; its bytes are already the slot's own.
    if (entry.data == entry.text) continue;
    std::memcpy(entry.text, entry.data, entry.length);
    entry.data = entry.text;
  }
}

}  // namespace lorvant
