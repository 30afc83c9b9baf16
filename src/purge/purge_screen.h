// What both purges show: the header line, the progress panel with its title and notice, and
// every entry as it is judged.
#pragma once

#include <string>
#include <string_view>

#include "system/context.h"

namespace lorvant {

struct Screen;

inline constexpr int kPurgePanel = 6;

// "Lorvantool v1.0   Purge Caller(x) Log" centred on row 1, white on blue.
void DrawPurgeHeader(ProgramContext& ctx);

// Panel 6 over rows row1 to row2, columns 5 to 75, the mode's title on the top border and
// the notice on the bottom border; the cursor on the first row.
void OpenPurgePanel(ProgramContext& ctx, int row1, int row2, int purgeMode);

// Prints entries into the progress panel: " Purge > " in yellow or " Keep > " in light cyan,
// then the entry, one panel row each, and offers the screen to the backend, which shows it
// about 30 times a second at most. The text is put together in one buffer that lives as
// long as the printer, so a scan of millions of entries allocates nothing here.
class EntryPrinter {
 public:
  explicit EntryPrinter(ProgramContext& ctx);
  void Show(bool purged, std::string_view entry);

 private:
  Screen& screen_;
  std::string text_;
};

}  // namespace lorvant
