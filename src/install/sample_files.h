// The installation files of a new board, as lorvant-setup writes them: Lorvant.dat with the
// texts of the notices, a configured Lorvant.opt and a Lorvant.cfg with one node record.
#pragma once

#include <string>
#include <string_view>

namespace lorvant {

inline constexpr int kSampleToneFrequency = 800;

// Fixed 70-byte records; record n at byte offset 70 n - 1, the bytes before record 1 and
// every record the program does not use are blanks.
std::string SampleTextResource();

// 285 bytes: tag "v1.0 ", ToneFrequency, option bit 2 (tones allowed) on.
std::string SampleOptions();

// One 87-byte node record whose board directory (bytes 4 to 53) is boardDir, padded with
// blanks. boardDir must be 1 to 50 characters.
std::string SampleNodeFile(std::string_view boardDir);

// The board directory as the node record keeps it: trimmed, without a trailing separator.
// Empty when it cannot be kept (empty, or longer than 50 characters).
std::string NodeBoardDirFrom(std::string_view text);

}  // namespace lorvant
