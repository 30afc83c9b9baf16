// The one way the program ends: EndProgram throws ProgramEnd, which only main catches.
// main then closes every channel, prints the message (if any) at the cursor, puts the final
// screen on the terminal, restores the terminal and returns the code.
#pragma once

#include <string>

namespace lorvant {

struct ProgramEnd {
  int code = 0;
  // Printed on the screen at the text cursor, in the current colours, before the end.
  std::string message;
};

[[noreturn]] inline void EndProgram(int code, std::string message = {}) {
  throw ProgramEnd{code, std::move(message)};
}

}  // namespace lorvant
