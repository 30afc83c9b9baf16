// A program context for tests: a fake clock, a screen shown by a MemoryBackend, and an
// environment of the test's own (nothing of the real process environment leaks in). The
// screen's notices read their texts from Lorvant.dat in the home directory, as in a run.
#pragma once

#include <string>
#include <string_view>

#include "install/text_resource.h"
#include "purge/program_context.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/memory_backend.h"
#include "system/clock.h"

namespace lorvant::testing {

struct TestContext {
  FakeClock clock;
  MemoryBackend backend;
  Screen screen;
  ProgramContext ctx;

  TestContext() {
    screen.backend = &backend;
    ctx.clock = &clock;
    ctx.screen = &screen;
    ConnectTextResource(ctx);
  }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  Grid& grid() { return screen.grid; }
  // The characters of a screen row from column col, count of them, as CP437 bytes.
  std::string Text(int row, int col = 1, int count = kScreenCols) const {
    return screen.grid.RowText(row).substr(col - 1, count);
  }
  // True when some line of the account holds text.
  bool Reported(std::string_view text) const {
    for (const std::string& line : backend.reports) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace lorvant::testing
