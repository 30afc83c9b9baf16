/*
 * Turns the words of the command line into the board directories for Lorvant.cfg, in two stages.
 * ParseSetupArguments sorts the words into options, nodes and names and notes a fault in its
 * result; NodeRecords then checks how many names there are and builds one record per node number.
 * The caller has to look at args.fault before it goes on to NodeRecords, which does not test it.
 * DIR is left in names[0] for the caller.
 */
#include "install/setup_command_line.h"

#include <optional>

#include "install/sample_files.h"
#include "install/setup_advice.h"
#include "system/number_reading.h"

namespace lorvant {
namespace {

// Printed after a usage fault that has no way out of its own; the full text is kHelp.
constexpr const char* kUsageText =
    "usage: lorvant-setup [--force] DIR BOARDDIR   (lorvant-setup --help for more)\n"
    "       lorvant-setup [--force] DIR --node 1 BOARDDIR1 --node 2 BOARDDIR2 ...\n";

// A raw string, so the backslashes of C:\PCB and the line breaks are printed as they stand. The
// limits in it are typed out: a change of kMaxSetupNode or of the record's width has to be
// repeated here and in the fault messages below.
constexpr const char* kHelp = R"(usage: lorvant-setup [--force] DIR BOARDDIR
       lorvant-setup [--force] DIR --node 1 BOARDDIR1 --node 2 BOARDDIR2 ...
       lorvant-setup --help | --version

Writes the installation directory DIR of lorpurge for the board whose
PCBoard.dat lies in BOARDDIR: Lorvant.dat (the texts of the notices),
Lorvant.opt (tones on) and Lorvant.cfg (one node record naming BOARDDIR).
DIR is created when missing. A board whose nodes have board directories of
their own (each with its PCBoard.dat) gets one record per node with --node:
lorpurge /CallDays:N:DAYS then purges node N's own caller log.

  DIR        the installation directory to write, a host folder or a DOS path
             whose drive LORVANT_DRIVES maps; lorpurge finds it through
             LORVANT=DIR (DIR is printed as its absolute host path)
  BOARDDIR   the directory holding PCBoard.dat, as the board names it: a DOS
             path whose drive LORVANT_DRIVES maps (C:\PCB) or an absolute path
             (/srv/bbs/pcb); at most 50 characters
  --node N BOARDDIR
             the board directory of node N (1 to 32767), for record N of
             Lorvant.cfg; repeated for each node. Records between that are not
             given name node 1's directory.
  --force    replace an installation that is there already, and write one for
             a BOARDDIR that fails the checks
  --help     display this help and exit
  --version  output version information and exit

Give a DOS path in single quotes ('C:\PCB'): the shell takes the backslashes
out of one that is not quoted (C:\PCB becomes C:PCB), and lorvant-setup
says so when it meets a drive followed by a name.

BOARDDIR is checked before anything is written: its drive must be mapped and
PCBoard.dat must be found there as the purge finds it (names in any case).
A file of DIR that holds what lorvant-setup writes is not written again, so
a second run for the same board (after LORVANT_DRIVES changed, say) rewrites
nothing; an empty Lorvant.opt or Lorvant.cfg, as a run of lorpurge in an
unconfigured folder leaves it, counts as absent. Then it prints the logs that
PCBoard.dat names with whether each is there, the lines that a shell profile
or a crontab needs (LORVANT, LORVANT_DRIVES), and first runs to try: only
dry runs that run on the board as it was found. A file that cannot be placed
(a drive that LORVANT_DRIVES does not map: it says what to add) ends the run
with a warning and 3.

Exit status:
  0  the installation is in place (written, or there already as it would be
     written)
  1  an installation file is there already and holds something else (--force
     replaces it), or writing failed
  2  usage: an unknown option, a missing argument, a node number outside 1 to
     32767 or given twice, a BOARDDIR that is empty or longer than 50
     characters (the way to a shorter one is said), a DIR on a drive that
     LORVANT_DRIVES does not map or without a backslash after its drive
  3  the installation is in place, but a file that lorpurge reads cannot be
     placed on this host: PCBoard.dat (with --force) or a log that it names,
     on a drive that LORVANT_DRIVES does not map
  4  BOARDDIR cannot be used: not a DOS path with a drive nor an absolute path,
     its drive not mapped by LORVANT_DRIVES, or no PCBoard.dat in it (or one of
     fewer than 90 lines)

Environment:
  LORVANT_DRIVES  the host folders of the board's DOS drives, for example
                  "C=/srv/dosbox/c;D=/mnt/cdrom"
)";

// The node record's board directory from text, or why there is none.
std::optional<std::string> RecordDir(const Environment& env, const std::string& text,
                                     SetupUsageFault& fault) {
  // An empty result has two causes, nothing given or too long, and the checks below tell them
  // apart by looking at text again.
  const std::string dir = NodeBoardDirFrom(text);
  if (!dir.empty()) return dir;
  if (text.find_first_not_of(" \t") == std::string::npos) {
    fault.fault = "the board directory is empty";
    return std::nullopt;
  }
  // Trailing separators are dropped because LongPathWayOut takes the last part of the path as the
  // folder's name, and that part would be empty after a separator.
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
  fault.fault = "the board directory " + shown + " is " + std::to_string(shown.size()) +
                " characters long; a node record of Lorvant.cfg holds at most 50";
  fault.wayOut = LongPathWayOut(env, shown);
  return std::nullopt;
}

}  // namespace

// Reads all the words even after most faults, so --help and --version are noticed wherever they
// stand. Options and names may be mixed in any order.
SetupArguments ParseSetupArguments(const std::vector<std::string>& argv) {
  SetupArguments args;
  // Keeps the first fault; later ones are often only its consequences.
  auto refuse = [&](const std::string& fault) {
    if (args.fault.empty()) args.fault = fault;
  };
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--force") {
      args.force = true;
    } else if (arg == "--help") {
      args.help = true;
    } else if (arg == "--version") {
      args.version = true;
    } else if (arg == "--node") {
      // Both values must exist before they are read: in "DIR --node 1" the option is at index 1,
      // and 1 + 2 reaches the size of 3, so it is refused. The loop ends there, as the words left
      // cannot be assigned.
      if (i + 2 >= argv.size()) {
        refuse("--node needs a node number and its board directory");
        break;
      }
      const std::string& number = argv[++i];
      const std::optional<double> typed = ReadTypedNumber(number);
      // The range is tested before the cast, so the conversion to int cannot overflow. The last
      // comparison refuses fractions: 1.5 becomes 1, which differs. An empty word is refused
      // whatever ReadTypedNumber makes of it.
      if (number.empty() || !typed || *typed < 1 || *typed > kMaxSetupNode ||
          *typed != static_cast<double>(static_cast<int>(*typed))) {
        refuse("--node takes a node number from 1 to 32767, not \"" + number + "\"");
        // Skips the directory that belongs to the bad number; it would otherwise be taken for a
        // name or an option.
        ++i;
        continue;
      }
      const int node = static_cast<int>(*typed);
      // emplace does not replace an entry, so the first directory of a repeated node stays. The
      // directory is taken as it is, even if it starts with a dash.
      if (!args.nodes.emplace(node, argv[++i]).second) {
        refuse("node " + std::to_string(node) + " is given twice");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      refuse("unknown option " + arg);
    } else {
      // A single "-" also ends up here, as it is too short for an option.
      args.names.push_back(arg);
    }
  }
  return args;
}

std::optional<std::vector<std::string>> NodeRecords(const SetupArguments& args,
                                                    const Environment& env,
                                                    SetupUsageFault& fault) {
  // A copy, because node 1 may be added from the names while args stays as it was typed.
  std::map<int, std::string> nodes = args.nodes;
  // Two names are needed unless --node 1 supplies the first directory: "DIR --node 1 A" takes one,
  // "DIR A --node 2 B" takes two.
  const std::size_t positional = nodes.empty() ? 2 : (nodes.contains(1) ? 1 : 2);
  if (args.names.size() != positional) {
    fault.fault = nodes.empty() ? "DIR and BOARDDIR are needed"
                  : nodes.contains(1)
                      ? "with --node 1, only DIR stands alone"
                      : "DIR and node 1's BOARDDIR are needed (or --node 1 BOARDDIR)";
    return std::nullopt;
  }
  if (positional == 2) nodes[1] = args.names[1];
  // The highest node number sets the count; nodes 1 and 4 give four records. The map holds node 1
  // by now, so rbegin() is valid.
  std::vector<std::string> records(static_cast<std::size_t>(nodes.rbegin()->first));
  for (const auto& [node, text] : nodes) {
    const std::optional<std::string> dir = RecordDir(env, text, fault);
    if (!dir) {
      // The node is named only if --node was used; in the short form there is just one directory
      // it could be.
      if (!args.nodes.empty()) fault.fault = "node " + std::to_string(node) + ": " + fault.fault;
      return std::nullopt;
    }
    records[static_cast<std::size_t>(node - 1)] = *dir;
  }
  // A node without a record of its own takes record 1, as the purge does.
  for (std::string& record : records) {
    // Record 1 is filled at this point, since node 1 is in the map and RecordDir never returns an
    // empty directory. With nodes 1 and 4, records 2 and 3 become copies of it.
    if (record.empty()) record = records.front();
  }
  return records;
}

const char* SetupUsageText() { return kUsageText; }

const char* SetupHelpText() { return kHelp; }

}  // namespace lorvant
