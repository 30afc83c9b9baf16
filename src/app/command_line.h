// The host's options in front of the board's command: `lorpurge [OPTION]... COMMAND`. GNU
// style long and short options are read up to the first argument that is not one (a DOS
// command starts with "/" or "\") or up to "--"; the rest is the command tail as DOS gave it.
// --restore and --prune-archives take the next argument (or the text after "=") as their
// value.
#pragma once

#include <string>

namespace lorvant {

struct LeadingOptions {
  bool help = false;     // --help
  bool version = false;  // --version
  bool dryRun = false;   // --dry-run, -n
  bool list = false;     // --list
  bool keepUndatable = false;  // --keep-undatable
  bool restore = false;  // --restore ARCHIVE
  std::string archive;   // its ARCHIVE
  bool allNodes = false;     // --all-nodes
  int pruneArchiveDays = 0;  // --prune-archives DAYS (1 or more)
  std::string invalid;       // what was wrong with an option's value, as a whole line
  std::string unknown;   // the first option that is none of these, as given
  int commandStart = 1;  // index in argv of the command tail's first argument
};

LeadingOptions ReadLeadingOptions(int argc, const char* const* argv);

}  // namespace lorvant
