// What both purges show: the header line, the progress panel with its title and notice, and
// every entry as it is judged.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "board/log_reader.h"
#include "purge/program_context.h"
#include "purge/purge_arguments.h"
#include "screen/panel_handles.h"
#include "screen/screen.h"

namespace lorvant {

// "Lorvantool v1.0   Purge Caller(x) Log" centred on row 1, white on blue.
void DrawPurgeHeader(Screen& screen);
// The restore's own: "Lorvantool v1.0   Restore Purged Entries", the same way.
void DrawRestoreHeader(Screen& screen);

// Panel 6 over rows row1 to row2, columns 5 to 75, the mode's title on the top border and
// the notice on the bottom border; the cursor on the first row.
void OpenPurgePanel(ProgramContext& ctx, int row1, int row2, PurgeMode purgeMode);
// The same panel with another title (the restore's).
void OpenPurgePanel(ProgramContext& ctx, int row1, int row2, const std::string& title);

// Prints entries into the progress panel: " Purge > " in yellow or " Keep > " in light cyan,
// then the entry, one panel row each, and offers the screen to the backend, which shows it
// about 30 times a second at most. A scan judges far more entries than that, and most of
// them would scroll out of the panel before the next update: the printer keeps the last
// entries (more than any panel has rows) and draws them only when the screen is shown or
// settled (Screen::Settle, which the error handler calls before it draws) and when the
// printer goes. The grid is then exactly as if every entry had been printed, at every update
// and at the end. Nothing is allocated per entry, and nothing is copied: an entry is held as
// the view it is given, which must stay as it is until the screen is shown or settled, the
// printer goes or KeepHeld() copies the entries held. A scan's printer watches the log
// reader, whose views of the log's lines end when its buffer changes.
//
// While it lives the printer is the screen's held drawing; the purge panel must be the
// current panel whenever the screen is shown or settled.
// The panel's prefix of an entry the board is still writing (the log ends inside it): kept
// byte for byte, without a verdict.
inline constexpr const char* kInProgressPrefix = " In progress, kept > ";

class EntryPrinter final : public HeldDrawing, public BufferWatch {
 public:
  explicit EntryPrinter(ProgramContext& ctx);
  ~EntryPrinter();
  EntryPrinter(const EntryPrinter&) = delete;
  EntryPrinter& operator=(const EntryPrinter&) = delete;

  void Show(bool purged, std::string_view entry) {
    Hold(purged, purged ? " Purge > " : " Keep > ", entry);
  }
  // An entry kept without a verdict, after its own prefix (" In progress, kept > "), in the
  // colour of the kept ones. prefix must outlive the printer (a literal).
  void ShowKept(const char* prefix, std::string_view entry) { Hold(false, prefix, entry); }
  void DrawHeld() override;
  // Copies the entries held and not drawn yet, so that their texts may go.
  void KeepHeld();
  void BeforeBufferChanges() override { KeepHeld(); }

 private:
  void Hold(bool purged, const char* prefix, std::string_view entry) {
    Entry& slot = held_[next_];
    slot.purged = purged;
    slot.prefix = prefix;
    slot.data = entry.data();
    slot.length = static_cast<uint8_t>(std::min(entry.size(), kEntryBytes));
    if (++next_ == kHeldEntries) next_ = 0;
    if (count_ < kHeldEntries) ++count_;
    if (screen_.UpdateDue()) screen_.Show();
  }

  // More than the rows of any panel (the screen has 25): older entries would scroll away.
  static constexpr std::size_t kHeldEntries = 24;
  // The panel shows at most 78 columns, the prefix included.
  static constexpr std::size_t kEntryBytes = 80;
  struct Entry {
    bool purged = false;
    const char* prefix = "";
    const char* data = nullptr;  // the entry as given, or text once kept
    uint8_t length = 0;
    char text[kEntryBytes];
  };

  Screen& screen_;
  HeldDrawing* outer_;  // the screen's held drawing before this printer
  std::array<Entry, kHeldEntries> held_;
  std::size_t next_ = 0;   // the slot of the next entry
  std::size_t count_ = 0;  // entries held and not drawn yet, the newest before next_
  std::string text_;
};

}  // namespace lorvant
