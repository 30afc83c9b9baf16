/*
 * Repaints the screen with a framed title and the command about to run, then reports the command.
 * The pointer is hidden before the grid is cleared, and the cursor is left under the banner.
 */
#include "commit/shell_banner.h"

#include <string>

#include "screen/screen.h"

namespace lorvant {

namespace {

std::string BannerLine(char left, char fill, char right, const std::string& middle = "") {
  if (middle.empty()) return left + std::string(76, fill) + right;
  // The middle must be ten characters: 32 + 10 + 34 fill the 76 columns between the frame's sides.
  return left + std::string(32, ' ') + middle + std::string(34, ' ') + right;
}

}  // namespace

void ShellBanner(Screen& screen, const std::string& command) {
  Grid& grid = screen.grid;
  screen.panels.PointerHide();
  grid.Color(kWhite, kBlack);
  grid.Clear();
  grid.Print(BannerLine('\xD5', '\xCD', '\xB8'), true);
  grid.Print(BannerLine('\xB3', ' ', '\xB3', "Lorvantool"), true);
  grid.Print(BannerLine('\xB3', ' ', '\xB3', "DOS  Shell"), true);
  grid.Print(BannerLine('\xD4', '\xCD', '\xBE'), true);
  grid.Color(kWhite, kBlack);
  grid.Print("", true);
  grid.Print(command, true);
  grid.Print("", true);
  grid.Color(kWhite, kBlack);
  screen.Report(command);
}

}  // namespace lorvant
