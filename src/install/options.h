// Lorvant.opt (one 285-byte record) and the start-up configuration check.
#pragma once

#include <string_view>

#include "purge/program_context.h"

namespace lorvant {

// Finds the home directory, loads the options record and sets SoundOn from option bit 2;
// ends the program with "Lorvantool Not Configured!" when the file is not 285 bytes.
void LoadOptions(ProgramContext& ctx);

// 1 when option bit n of flagText is set, else 0 (the most significant bit comes first).
int TestOptionBit(std::string_view flagText, int n);

// Refuses an installation whose Lorvant.cfg or Lorvant.opt is incomplete.
void CheckConfiguration(ProgramContext& ctx);

}  // namespace lorvant
