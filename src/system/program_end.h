// An ending from deep inside a step: the error handler's (a failure reported, a lock given up
// on, an orderly stop, an interrupted purge, an undatable line) throws ProgramEnd with the exit
// code. main catches it: it closes every channel, prints the message (if any) at the cursor,
// puts the final screen on the terminal, restores the terminal and returns the code. The
// --all-nodes loop catches it around one node's purge, whose ending it is, and goes on with
// the next node. Every other ending is a result: an engine returns what happened
// (purge/engine.h), and so do the dispatcher and ProgramStart.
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
