// A MemoryBackend that keeps a copy of the grid at every update, so that a test can look at
// what the screen showed while an operation ran (a wait's countdown, a copy's gauge).
#pragma once

#include <vector>

#include "support/memory_backend.h"

namespace lorvant::testing {

class RecordingBackend : public MemoryBackend {
 public:
  void Show(const Grid& grid, bool force) override {
    MemoryBackend::Show(grid, force);
    frames.push_back(grid);
  }
  std::vector<Grid> frames;
};

}  // namespace lorvant::testing
