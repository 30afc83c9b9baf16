// lorvant-panel-demo: a small program for the end-to-end tests of the screen backends. It
// draws a header, a shaded background and a framed panel with a title and a shadow, rings
// the bell, and ends the way lorpurge does: row 25 blank, cursor at row 24, column 1, exit
// code 10. With --wait it first waits for a key or a mouse button (at most 15 seconds) and
// writes on the panel what ended the wait. With --child it shows a banner and runs a child
// that writes below it and reads one line from the terminal, as the archiver runs in a purge.
// With --status it shows a text on the status line (row 25) while it waits for a key; with
// --status-tall it also opens a second panel whose frame reaches row 24 first.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "app/backend_choice.h"
#include "screen/screen.h"

namespace {

using lorvant::Screen;

void DrawBackground(Screen& screen) {
  lorvant::Grid& grid = screen.grid;
  grid.Color(7, 1);
  grid.Clear();
  for (int row = 2; row <= 24; ++row) {
    grid.Locate(row, 1);
    grid.Print(std::string(lorvant::kScreenCols, '\xB0'), false);
  }
  std::string header = "Lorvantool panel demo";
  grid.Color(15, 1);
  grid.Locate(1, (lorvant::kScreenCols - static_cast<int>(header.size())) / 2 + 1);
  grid.Print(header, false);
  screen.Report(header);
}

void OpenPanel(Screen& screen) {
  lorvant::PanelSpec spec;
  spec.row1 = 10, spec.col1 = 20, spec.row2 = 13, spec.col2 = 59;
  spec.textFore = 15, spec.textBack = 4;
  spec.frameFore = 14, spec.frameBack = 4;
  spec.highlight = 11;
  spec.modal = true;
  spec.borderStyle = 2;
  spec.title = "Demo";
  screen.panels.PanelsInit();
  screen.panels.PanelOpen(6, spec);
  screen.panels.PanelPrint(4, "Hello from the panel");
  screen.panels.PanelLocate(3, 1);
  screen.panels.PanelColor(14 + 16, 4);  // blinking yellow
  screen.panels.PanelPrint(4, "Blinking");
}

// What ended the wait, or an empty text when nothing did.
std::string WaitForInput(Screen& screen) {
  lorvant::ScreenBackend& backend = *screen.backend;
  lorvant::PointerState reference = backend.PollMouse();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    screen.Show(true);
    if (auto key = backend.PollKey()) return "Key " + std::to_string(*key);
    lorvant::PointerState now = backend.PollMouse();
    if (now.left != reference.left) return now.left ? "Left pressed" : "Left released";
    if (now.right != reference.right) return now.right ? "Right pressed" : "Right released";
    timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  return "";
}

void RunChildUnderBanner(Screen& screen) {
  lorvant::Grid& grid = screen.grid;
  screen.SavePage();
  grid.Color(15, 0);
  grid.Clear();
  std::string side = "\xB3" + std::string(76, ' ') + "\xB3";
  for (const std::string& line : {"\xD5" + std::string(76, '\xCD') + "\xB8", side,
                                  "\xD4" + std::string(76, '\xCD') + "\xBE"}) {
    grid.Print(line, true);
  }
  grid.Print("", true);
  grid.Print("child", true);
  grid.Print("", true);
  screen.Show(true);
  screen.backend->SuspendForChild();
  char sh[] = "/bin/sh", dashC[] = "-c";
  char script[] = "echo 'child says hello'; head -n 1 >/dev/null";
  char* argv[] = {sh, dashC, script, nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) == 0) waitpid(pid, nullptr, 0);
  screen.backend->ResumeAfterChild();
  screen.RestorePage();
}

// A panel over rows 18 to 23: its bottom frame stands on row 24.
void OpenTallPanel(Screen& screen) {
  lorvant::PanelSpec spec;
  spec.row1 = 18, spec.col1 = 10, spec.row2 = 23, spec.col2 = 69;
  spec.textFore = 15, spec.textBack = 0;
  spec.frameFore = 15, spec.frameBack = 0;
  spec.highlight = 15;
  spec.borderStyle = 2;
  spec.title = "Low";
  screen.panels.PanelOpen(5, spec);
  screen.panels.PanelLocate(6, 1);
  screen.panels.PanelPrint(4, "Last row of the low panel");
}

void ShowStatusLine(Screen& screen) {
  lorvant::Grid& grid = screen.grid;
  grid.Color(15, 1);
  grid.Locate(25, 1);
  std::string text = "Ziping C:\\LOR\\1221TXT.001";
  std::string line(lorvant::kScreenCols, ' ');
  line.replace((line.size() - text.size()) / 2, text.size(), text);
  grid.Print(line, false);
}

void EndLikeThePurge(Screen& screen) {
  lorvant::Grid& grid = screen.grid;
  grid.Color(15, 0);
  grid.Locate(25, 1);
  grid.Print(std::string(lorvant::kScreenCols, ' '), false);
  grid.Locate(24, 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  auto backend = lorvant::ChooseBackend(lorvant::Environment::FromProcess());
  Screen screen;
  screen.backend = backend.get();
  DrawBackground(screen);
  OpenPanel(screen);
  screen.Show(true);
  backend->Bell();
  if (mode == "--child") RunChildUnderBanner(screen);
  if (mode == "--status" || mode == "--status-tall") {
    if (mode == "--status-tall") OpenTallPanel(screen);
    ShowStatusLine(screen);
    WaitForInput(screen);
  }
  if (mode == "--wait") {
    std::string input = WaitForInput(screen);
    screen.panels.PanelLocate(4, 1);
    screen.panels.PanelColor(15, 4);
    screen.panels.PanelPrint(4, input.empty() ? "Nothing came" : input);
  }
  EndLikeThePurge(screen);
  backend->Finish(screen.grid);
  return 10;
}
