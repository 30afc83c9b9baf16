// Lorvant.dat: fixed 70-byte text records, record n at byte offset 70 n - 1.
#pragma once

#include <string>

#include "purge/program_context.h"

namespace lorvant {

// Opens Lorvant.dat on its channel (closing it first), or ends the program with
// "Lorvantool Text File Not Found!".
void OpenTextResourceFile(ProgramContext& ctx);

// Record n, trailing blanks removed.
std::string ReadTextRecord(ProgramContext& ctx, double n);

// Points ctx.texts at the two operations above.
void ConnectTextResource(ProgramContext& ctx);

}  // namespace lorvant
