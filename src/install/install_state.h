// The installation part of a run: the home directory, the options record of Lorvant.opt and
// the flags derived from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lorvant {

inline constexpr std::size_t kOptionsRecordSize = 285;

// The installation: home directory, options record and the flags derived from it.
struct InstallState {
  std::string HomeDir;  // upper case, ends with "\" (or "/" for a native path), or empty
  bool SkipShareCheck = false;
  int16_t HomeFoundBy = 0;
  std::array<uint8_t, kOptionsRecordSize> OptionsRecord{};
  bool SoundOn = false;
};

struct InstallPart {
  InstallState install;
};

}  // namespace lorvant
