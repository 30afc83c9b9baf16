// The 80 x 25 screen on a terminal of 24 rows, the size most terminal emulators and ssh
// sessions start with. One of the grid's rows is left out, and which one follows from what
// the screen shows, so that nothing the sysop needs is lost:
//
//   - row 25, the status line, while it holds no text (nearly always);
//   - row 24 while the status line holds text and row 24 has nothing to read (blanks, shades,
//     the shadow of a panel): the status line then stands on the terminal's last row;
//   - row 1, the header, while the status line holds text and row 24 does too (a panel's
//     frame reaches it): every other row moves up one.
#pragma once

#include "screen/grid.h"

namespace lorvant {

inline constexpr int kShortScreenRows = kScreenRows - 1;

// The grid row (1, 24 or 25) that a terminal of 24 rows leaves out.
int RowLeftOut(const Grid& grid);

// The terminal row (from 1) that shows gridRow when leftOut is left out. The row left out
// itself maps to the row next to it that is shown (the cursor may stand there).
int ShortViewRow(int gridRow, int leftOut);

}  // namespace lorvant
