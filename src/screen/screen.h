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
  // Shows the grid through the backend (rate-limited unless forced).
  void Show(bool force = false) {
    if (backend) backend->Show(grid, force);
  }
  void Report(std::string_view line) {
    if (backend) backend->Report(line);
  }
};

}  // namespace lorvant
