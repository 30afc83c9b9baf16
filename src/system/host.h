// The host part of a run: what the program finds on the machine it runs on (the environment,
// the clock, the DOS-style file channels) and the program's own place on it. Created in main
// and handed to the code that reaches the host; a test builds one with its own clock.
#pragma once

#include <string>

#include "system/channels.h"
#include "system/clock.h"
#include "system/environment.h"

namespace lorvant {

struct Host {
  Environment env;
  Clock* clock = nullptr;  // not owned
  ChannelTable channels;
  std::string programPath;   // the host path of the running lorpurge (lorzip sits beside it)
  int interruptShields = 0;  // while above 0, a noted signal waits (system/interrupt.h)
};

}  // namespace lorvant
