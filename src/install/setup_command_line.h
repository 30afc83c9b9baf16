// lorvant-setup's command line: DIR BOARDDIR, or DIR and one --node N BOARDDIR per node, with
// --force, --help and --version; and the node records of Lorvant.cfg that it asks for.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "system/environment.h"

namespace lorvant {

inline constexpr int kMaxSetupNode = 32767;

struct SetupArguments {
  bool force = false;
  bool help = false;
  bool version = false;
  std::string fault;                 // the first argument refused, and why; empty when none
  std::vector<std::string> names;    // DIR, then BOARDDIR unless --node 1 gives it
  std::map<int, std::string> nodes;  // --node N BOARDDIR
};

// The arguments after the program's name, in order. Never throws: a refused argument is
// args.fault, and the arguments after it are still read (so --help anywhere is seen).
SetupArguments ParseSetupArguments(const std::vector<std::string>& argv);

// A command line that asks for no installation lorvant-setup can write: what is wrong, and
// the way out where there is one (a board directory too long for the node record).
struct SetupUsageFault {
  std::string fault;
  std::string wayOut;  // empty: the usage lines say it
};

// The board directory of each node record, record 1 first; a record between the nodes given
// takes record 1's directory, as the purge does. env is read for the way out of a board
// directory longer than the node record's 50 characters.
std::optional<std::vector<std::string>> NodeRecords(const SetupArguments& args,
                                                    const Environment& env, SetupUsageFault& fault);

// The two usage lines, shown after a usage fault.
const char* SetupUsageText();

// The text of --help.
const char* SetupHelpText();

}  // namespace lorvant
