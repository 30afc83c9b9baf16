// The red-and-grey error box in the middle of the screen with the two lines of ErrorText.
#pragma once

#include "purge/program_context.h"

namespace lorvant {

// The frame: rows 10 to 17, columns 10 to 69, red on light grey.
void ErrorBox(Screen& screen);

// The frame with ErrorText line 1 on row 12, the host's cause (ErrorCause) on row 13 and
// line 2 on row 15 (black on light grey); the lines also go to the account.
void ShowErrorText(ProgramContext& ctx);

}  // namespace lorvant
