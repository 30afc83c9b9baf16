// Lorvant.dat: fixed 70-byte text records, record n at byte offset 70 n - 1.
#pragma once

#include <cstddef>
#include <string>

#include "purge/program_context.h"

namespace lorvant {

// The size of one record of Lorvant.dat (the sample file that lorvant-setup writes too).
inline constexpr std::size_t kTextRecordSize = 70;

// Opens Lorvant.dat on its channel (closing it first), or ends the program with
// "Lorvantool Text File Not Found!".
void OpenTextResourceFile(ProgramContext& ctx);

// Record n, trailing blanks removed.
std::string ReadTextRecord(ProgramContext& ctx, double n);

// Points ctx.texts at the two operations above.
void ConnectTextResource(ProgramContext& ctx);

}  // namespace lorvant
