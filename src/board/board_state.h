// The board part of a run: the node's record of Lorvant.cfg and PCBoard.dat, held whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lorvant {

inline constexpr std::size_t kNodeRecordSize = 87;
// The board directory's field in a node record.
inline constexpr std::size_t kBoardDirOffset = 4;
inline constexpr std::size_t kBoardDirWidth = 50;

// The board: the node's record of Lorvant.cfg and PCBoard.dat held whole.
struct BoardState {
  std::array<uint8_t, kNodeRecordSize> NodeRecord{};  // blanks until an engine reads it
  std::vector<std::string> PcbLines;                  // PcbLines[0] is line 1
  int16_t NodeNumber = 0;  // of the caller-log commands: the node whose log is purged
  BoardState() { NodeRecord.fill(' '); }
};

struct BoardPart {
  BoardState board;
};

}  // namespace lorvant
