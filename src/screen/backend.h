// A backend shows the grid somewhere: in a real terminal (ncurses, in src/app) or as a
// plain-text account on standard output (headless), or in memory for tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screen/grid.h"

namespace lorvant {

// Where the mouse pointer is (a grid cell) and which of its buttons are down.
struct PointerState {
  int row = 0, col = 0;
  bool left = false, right = false;
};

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  // Shows the grid. Without force the backend may skip the update to keep to about 30 per
  // second; with force (a wait, before a child process, at the end) it always shows it.
  virtual void Show(const Grid& grid, bool force) = 0;
  // True when an unforced Show() now would show the grid (false when it would skip it, or
  // when this backend never shows one). Drawing that only a shown picture needs, such as
  // the entries of a scan that scroll away before the next update, waits until then.
  virtual bool UpdateDue() const { return true; }
  // Whether a person may be watching the screen as it is drawn. The waits that exist only
  // to give one time to read it (the totals, a notice, a panel waiting for a key) are
  // skipped when nobody is.
  virtual bool Watched() const { return true; }
  // One pending key, read without waiting.
  virtual std::optional<int> PollKey() = 0;
  // The mouse buttons as they are now.
  virtual PointerState PollMouse() = 0;
  virtual void Bell() = 0;
  // A line of the plain-text account: a notice, a status-line message, a line of an error
  // box. Only the headless backend prints it.
  virtual void Report(std::string_view line) = 0;
  // A line that tells of a failure, a refusal or a notice: a line of the account, which a
  // run without a terminal also writes to standard error ("lorpurge: ...").
  virtual void Notice(std::string_view line) { Report(line); }
  // Writes a line meant for standard error ("lorpurge: " and the line) where this backend
  // keeps standard error apart from the account's lines, and returns true; false leaves the
  // line to the caller. Headless, a line already written to standard error, or already in
  // the account when standard error is the account's own file (2>&1), is not written again.
  virtual bool WriteToStandardError(std::string_view /*line*/) { return false; }
  // Around a child process that writes to the terminal itself.
  virtual void SuspendForChild() = 0;
  virtual void ResumeAfterChild() = 0;
  // At the end of the program: leave the last screen visible, cursor where the program put
  // it; headless prints the final panel's text.
  virtual void Finish(const Grid& grid) = 0;
  // The end of one part of a run that gives an account per part (--all-nodes: one per node):
  // headless prints the part's final panel as Finish does and its summary line, and goes on
  // to the next part; a terminal shows the screen as it is.
  virtual void FinishPart(const Grid& grid, std::string_view /*summary*/) { Show(grid, true); }
  // The account's last line, after the final screen: a summary of the run in key=value
  // fields for a mail subject or a log grep. Only the headless backend prints it.
  virtual void Summary(std::string_view /*line*/) {}
};

}  // namespace lorvant
