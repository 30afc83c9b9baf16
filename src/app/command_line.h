// The host's options of lorpurge, anywhere on the command line: `lorpurge [OPTION]...
// COMMAND [OPTION]...`. An argument that is one of the options below is that option wherever
// it stands; "--" ends the options, and everything after it is part of the command (a name to
// purge that begins with "-" is given there). Any other argument that begins with "--" is an
// unknown option; the remaining arguments, in their order, are the command tail as DOS gave
// it (a DOS command starts with "/" or "\").
//
// Each option is one row of kHostOptions in command_line.cc: its long name, its short letter
// (if any), and the flag of HostOptions it sets, or the function that takes its value
// (--wait SECONDS or --wait=SECONDS).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "purge/purge_run.h"

namespace lorvant {

struct HostOptions {
  bool help = false;     // --help, -h
  bool version = false;  // --version
  bool syslog = false;   // --syslog: the summary line and every failure line to syslog too
  // --dry-run (-n), --list, --keep-undatable, --wait SECONDS, --all-nodes, --skip-missing,
  // --restore ARCHIVE, --prune-archives DAYS: how the run is to work, as the purge takes it.
  RunMode mode;

  // The first argument that was refused, and why ("unknown option --frobnicate"); the
  // program then ends with the usage code, before anything else.
  std::string fault;
  // The arguments that make up the command tail, in their order.
  std::vector<std::string> commandWords;
};

HostOptions ReadHostOptions(int argc, const char* const* argv);

// The longest --wait that is taken: one day.
inline constexpr int kMaxWaitSeconds = 86400;

}  // namespace lorvant
