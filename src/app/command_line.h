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

namespace lorvant {

struct HostOptions {
  bool help = false;           // --help, -h
  bool version = false;        // --version
  bool dryRun = false;         // --dry-run, -n
  bool list = false;           // --list
  bool keepUndatable = false;  // --keep-undatable
  // --wait SECONDS: how long a file locked by another process is retried (0: not at all);
  // unset, the retry procedure's own 40 tries of 5 seconds.
  std::optional<int> waitSeconds;
  bool allNodes = false;     // --all-nodes
  bool skipMissing = false;  // --skip-missing: with --all-nodes, a node without its log is skipped
  bool syslog = false;       // --syslog: the summary line and every failure line to syslog too
  bool restore = false;      // --restore ARCHIVE
  std::string archive;       // its ARCHIVE
  int pruneArchiveDays = 0;  // --prune-archives DAYS (1 or more)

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
