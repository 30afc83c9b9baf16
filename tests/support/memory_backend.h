// A backend for tests: keeps what a headless run would print, serves scripted keys and mouse
// states, and counts bells and forced updates.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "screen/backend.h"

namespace lorvant::testing {

class MemoryBackend : public ScreenBackend {
 public:
  void Show(const Grid&, bool force) override { force ? ++forcedShows : ++shows; }
  std::optional<int> PollKey() override {
    if (keys.empty()) return std::nullopt;
    int key = keys.front();
    keys.pop_front();
    return key;
  }
  PointerState PollMouse() override {
    if (mouse.empty()) return lastMouse;
    lastMouse = mouse.front();
    mouse.pop_front();
    return lastMouse;
  }
  void Bell() override { ++bells; }
  void Report(std::string_view line) override { reports.emplace_back(line); }
  void SuspendForChild() override { ++childRuns; }
  void ResumeAfterChild() override {}
  void Finish(const Grid&) override { finished = true; }

  std::deque<int> keys;
  std::deque<PointerState> mouse;  // one state per poll; the last one stays
  PointerState lastMouse;
  std::vector<std::string> reports;
  int shows = 0, forcedShows = 0, bells = 0, childRuns = 0;
  bool finished = false;
};

}  // namespace lorvant::testing
