// SIGINT, SIGTERM and SIGHUP during a run. The handler only notes the signal; the program
// stops at its next safe point (InterruptPoint: a wait, a line of the scan, a chunk of the
// copy, a step of the output stage), where an Interrupted is thrown and caught only at the
// top of the run, which tidies up what the purge had begun and ends with 128 + the signal's
// number. Where stopping would leave the log half handed over (from the rename of the new
// log to the end of the carry-over), an InterruptShield holds the stop back to its end.
//
// The noted signal is the one piece of process-wide state of the program: a signal handler
// can reach nothing else.
#pragma once

#include <csignal>

#include "system/host.h"

namespace lorvant {

struct Interrupted {
  int signal = 0;
};

// Installs the handlers. Called in main before the terminal is set up: ncurses puts its own
// handlers (which end the process at once) only where the signal's action is the default.
void InstallInterruptHandlers();

// Notes signal as the handler does (for tests), or clears what was noted (0).
void NoteInterrupt(int signal);

// The signal noted, 0 for none: written by the handler alone (and NoteInterrupt).
extern volatile std::sig_atomic_t interruptNoted;
// InterruptPoint once a signal is noted.
void InterruptPointNoted(const Host& host);

// Throws Interrupted when a signal was noted and no shield is up. Inlined: a scan passes one
// for every entry.
inline void InterruptPoint(const Host& host) {
  if (interruptNoted != 0) InterruptPointNoted(host);
}
// Whether InterruptPoint would throw now: for a wait that is not ours to cut short (the
// archiver's), which then stops what it waits for.
bool StopAsked(const Host& host);

// The name of the signal as a sysop knows it: "SIGINT", "SIGTERM", "SIGHUP".
const char* SignalName(int signal);

class InterruptShield {
 public:
  explicit InterruptShield(Host& host) : host_(host) { ++host_.interruptShields; }
  ~InterruptShield() { --host_.interruptShields; }
  InterruptShield(const InterruptShield&) = delete;
  InterruptShield& operator=(const InterruptShield&) = delete;

 private:
  Host& host_;
};

}  // namespace lorvant
