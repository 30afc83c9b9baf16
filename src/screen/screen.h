// Everything drawn lives here: the grid (display page 0), the saved page 1, the panels,
// the backend that shows them and the speaker that tests read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "screen/backend.h"
#include "screen/grid.h"
#include "screen/panels.h"
#include "screen/speaker.h"

namespace lorvant {

// The names the Status panel's copy line gives the two files of a copy, where they are not
// the paths the copy works on (the log is copied to a temporary file beside it).
struct CopyCaption {
  std::string source, dest;
};

// Drawing held back until the grid is shown or something else is drawn over it: the purge
// panel keeps the last entries of a scan instead of drawing every one of them, most of
// which would scroll away unseen. DrawHeld() brings the grid to what drawing everything
// would have made of it.
class HeldDrawing {
 public:
  virtual void DrawHeld() = 0;

 protected:
  ~HeldDrawing() = default;
};

struct Screen {
  Screen() = default;
  // The panels refer to this screen's grid and backend: a copy would draw on the original.
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Grid grid;
  Grid savedPage;
  ScreenBackend* backend = nullptr;  // not owned
  Panels panels{grid, backend};
  Speaker speaker;
  std::optional<CopyCaption> copyCaption;  // set by whoever copies under other names

  void SavePage() { savedPage = grid; }
  void RestorePage() { grid = savedPage; }
  HeldDrawing* held = nullptr;  // not owned; set by whoever holds drawing back

  // Whoever draws over the grid while drawing may be held back settles it first, so that
  // the grid is exactly what drawing everything at once would have made.
  void Settle() {
    if (held) held->DrawHeld();
  }
  // True when an unforced Show() now would reach the backend's picture (always when no
  // backend shows the grid, since then the grid itself is all there is to see).
  bool UpdateDue() const { return backend == nullptr || backend->UpdateDue(); }
  // Shows the grid through the backend (rate-limited unless forced), settled first.
  void Show(bool force = false) {
    Settle();
    if (backend) backend->Show(grid, force);
  }
  void Report(std::string_view line) {
    if (backend) backend->Report(line);
  }
  // A failure, refusal or notice: in the account, and on standard error in a headless run.
  void Notice(std::string_view line) {
    if (backend) backend->Notice(line);
  }
};

}  // namespace lorvant
