// The speaker: every tone the program plays is kept in a list that tests read.
#pragma once

#include <vector>

namespace lorvant {

struct Tone {
  double hz = 0;
  double ticks = 0;
  bool operator==(const Tone&) const = default;
};

struct Speaker {
  std::vector<Tone> played;
};

}  // namespace lorvant
