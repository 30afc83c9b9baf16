// Tick waits and tones: one timing unit (the timer tick, about 18.2 per second) and one
// vocabulary of sounds for the whole program.
#pragma once

#include <cstdint>

#include "purge/program_context.h"

namespace lorvant {

// Returns after n changes of the tick counter; the terminal is brought up to date first.
void WaitTicks(ProgramContext& ctx, uint16_t n);

// Whether anyone can see the screen (and hear its tones) as the program runs: not in a
// headless run, whose account is read afterwards, if at all.
bool SomeoneWatches(const ProgramContext& ctx);

// WaitTicks for a wait that only gives a person time to read the screen: none when nobody
// watches it.
void WaitToBeRead(ProgramContext& ctx, uint16_t n);

// Plays hz for ticks (fractions allowed): kept in the speaker's list, and the program waits
// for its duration so that the timing stays as it was, when someone can hear it.
void Sound(ProgramContext& ctx, double hz, double ticks);

// The attention tone, governed by SoundOn and ToneFrequency; sets SiteCode to 5. On a
// terminal it rings the bell.
void Beep(ProgramContext& ctx);

}  // namespace lorvant
