/*
 * Splits stopping into two steps: the handler merely stores the signal's number, and ordinary code
 * later turns that number into an Interrupted exception, unless a shield is up at the time.
 */
#include "system/interrupt.h"

#include <csignal>

namespace lorvant {
volatile std::sig_atomic_t interruptNoted = 0;

namespace {

extern "C" void NoteSignal(int signal) {
  // With SIGINT noted, a later SIGTERM changes nothing here, so the first signal is the one that
  // gets thrown.
  if (interruptNoted == 0) interruptNoted = signal;
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: the program stops at a point of its own choosing.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void NoteInterrupt(int signal) { interruptNoted = signal; }

void InterruptPointNoted(const Host& host) {
  if (StopAsked(host)) throw Interrupted{interruptNoted};
}

bool StopAsked(const Host& host) { return interruptNoted != 0 && host.interruptShields == 0; }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace lorvant
