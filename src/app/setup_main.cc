// lorvant-setup DIR BOARDDIR: writes the installation directory of a new board (Lorvant.dat,
// Lorvant.opt with tones on, Lorvant.cfg with one node record naming BOARDDIR); with
// --node N BOARDDIR (repeated), one record per node of a board whose nodes have board
// directories of their own. It is the only program that writes these files; an existing
// installation is left alone unless --force is given. Each BOARDDIR is checked first, as
// the purge will find it: a DOS path whose drive LORVANT_DRIVES maps, or an absolute path, of
// at most 50 characters, holding PCBoard.dat. On success it says what to set for lorpurge and
// which logs each node's PCBoard.dat names.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/board_survey.h"
#include "install/atomic_write.h"
#include "install/sample_files.h"
#include "purge/program_context.h"
#include "system/dos_path.h"
#include "system/environment.h"
#include "system/folder.h"
#include "system/number_reading.h"
#include "system/process.h"
#include "system/program_error.h"

#ifndef LORVANT_VERSION
#error "LORVANT_VERSION is given by the build (CMake's project version)"
#endif

namespace {

namespace fs = std::filesystem;

// Exit codes.
constexpr int kWritten = 0;
constexpr int kNotWritten = 1;  // an installation is there already, or writing failed
constexpr int kUsage = 2;
constexpr int kBoardUnusable = 4;

constexpr const char* kUsageText =
    "usage: lorvant-setup [--force] DIR BOARDDIR   (lorvant-setup --help for more)\n"
    "       lorvant-setup [--force] DIR --node 1 BOARDDIR1 --node 2 BOARDDIR2 ...\n";

constexpr const char* kHelp = R"(usage: lorvant-setup [--force] DIR BOARDDIR
       lorvant-setup [--force] DIR --node 1 BOARDDIR1 --node 2 BOARDDIR2 ...
       lorvant-setup --help | --version

Writes the installation directory DIR of lorpurge for the board whose
PCBoard.dat lies in BOARDDIR: Lorvant.dat (the texts of the notices),
Lorvant.opt (tones on) and Lorvant.cfg (one node record naming BOARDDIR).
DIR is created when missing. A board whose nodes have board directories of
their own (each with its PCBoard.dat) gets one record per node with --node:
lorpurge /CallDays:N:DAYS then purges node N's own caller log.

  DIR        the installation directory to write; lorpurge finds it through
             LORVANT=DIR (a relative DIR is printed as its absolute path)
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

BOARDDIR is checked before anything is written: its drive must be mapped and
PCBoard.dat must be found there as the purge finds it (names in any case).
An empty Lorvant.opt or Lorvant.cfg, as a run of lorpurge in an unconfigured
folder leaves it, counts as absent. Then it prints the lines that a shell
profile or a crontab needs (LORVANT, LORVANT_DRIVES), a first command to try,
and the logs that PCBoard.dat names, with whether each is there.

Exit status:
  0  the installation was written
  1  an installation is there already (--force replaces it), or writing failed
  2  usage: an unknown option, a missing argument, a node number outside 1 to
     32767 or given twice, a BOARDDIR that is empty or longer than 50
     characters (the way to a shorter one is said)
  4  BOARDDIR cannot be used: not a DOS path with a drive nor an absolute path,
     its drive not mapped by LORVANT_DRIVES, or no PCBoard.dat in it (or one of
     fewer than 90 lines)

Environment:
  LORVANT_DRIVES  the host folders of the board's DOS drives, for example
                  "C=/srv/dosbox/c;D=/mnt/cdrom"
)";

constexpr int kMaxNode = 32767;

struct Arguments {
  bool force = false;
  bool help = false;
  bool version = false;
  std::string fault;  // the first argument refused, and why
  std::vector<std::string> names;
  std::map<int, std::string> nodes;  // --node N BOARDDIR
};

Arguments Parse(int argc, char** argv) {
  Arguments args;
  auto refuse = [&](const std::string& fault) {
    if (args.fault.empty()) args.fault = fault;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--force") {
      args.force = true;
    } else if (arg == "--help") {
      args.help = true;
    } else if (arg == "--version") {
      args.version = true;
    } else if (arg == "--node") {
      if (i + 2 >= argc) {
        refuse("--node needs a node number and its board directory");
        break;
      }
      const std::string number = argv[++i];
      const std::optional<double> typed = lorvant::ReadTypedNumber(number);
      if (number.empty() || !typed || *typed < 1 || *typed > kMaxNode ||
          *typed != static_cast<double>(static_cast<int>(*typed))) {
        refuse("--node takes a node number from 1 to 32767, not \"" + number + "\"");
        ++i;
        continue;
      }
      const int node = static_cast<int>(*typed);
      if (!args.nodes.emplace(node, argv[++i]).second) {
        refuse("node " + std::to_string(node) + " is given twice");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      refuse("unknown option " + arg);
    } else {
      args.names.push_back(arg);
    }
  }
  return args;
}

// The host folder that holds a PCBoard.dat (any case) right above the board directory that
// has none, or "": the sysop gave the board's MAIN (or GEN) folder instead of its own.
std::string ParentWithPcbDat(const lorvant::BoardSurvey& survey) {
  if (survey.pcbDat.hostPath.empty()) return "";
  const fs::path folder = fs::path(survey.pcbDat.hostPath).parent_path();
  const fs::path parent = folder.parent_path();
  if (parent == folder) return "";
  try {
    lorvant::Folder::Open(folder.string());  // the board directory itself is there
    const lorvant::Folder above = lorvant::Folder::Open(parent.string());
    for (const std::string& name : above.List()) {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "PCBOARD.DAT" && above.Kind(name) == lorvant::EntryKind::kFile) {
        return parent.string();
      }
    }
  } catch (const lorvant::ProgramError&) {
    // A folder that cannot be opened or listed gives no hint.
  }
  return "";
}

// What to do about a board directory that fails its check; empty when the fault says it.
std::string Advice(const std::string& boardDir, const lorvant::BoardSurvey& survey) {
  if (!lorvant::IsPlaceableBoardDir(boardDir)) {
    return "give the board directory as the board names it: a DOS path with its drive "
           "(C:\\PCB) or an absolute path (/srv/bbs/pcb)";
  }
  if (!survey.pcbDat.fault.empty()) {
    if (lorvant::Environment::FromProcess().Get("LORVANT_DRIVES")) return "";
    return "LORVANT_DRIVES is not set; it names the host folder of each DOS drive, for "
           "example LORVANT_DRIVES='C=/srv/dosbox/c'";
  }
  if (const std::string parent = ParentWithPcbDat(survey); !parent.empty()) {
    const std::string dos = lorvant::DosNameOfHostPath(lorvant::Environment::FromProcess(), parent);
    const std::string named = dos == parent ? parent : dos + " (" + parent + ")";
    return "the folder above it, " + named +
           ", holds a PCBoard.dat: is that the board "
           "directory?";
  }
  return "BOARDDIR is the folder that holds the board's PCBoard.dat";
}

// A drive letter that LORVANT_DRIVES does not map yet, for the advice below.
char FreeDrive(const std::string& drives) {
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    bool used = false;
    for (std::size_t at = 0; at <= drives.size(); ++at) {
      const std::size_t end = std::min(drives.find(';', at), drives.size());
      const std::string entry = drives.substr(at, end - at);
      used |= entry.size() > 1 && entry[1] == '=' &&
              std::toupper(static_cast<unsigned char>(entry[0])) == letter;
      at = end;
    }
    if (!used) return letter;
  }
  return 'D';
}

// The way out for a board directory longer than the node record's 50 characters: a drive of
// LORVANT_DRIVES that already holds it, or one mapped to the folder above it, and the DOS path
// the board directory then has.
std::string LongPathWayOut(const std::string& dir) {
  const lorvant::Environment env = lorvant::Environment::FromProcess();
  const std::string drives = env.Get("LORVANT_DRIVES").value_or("");
  if (lorvant::IsNativePath(dir)) {
    const std::string dos = lorvant::DosNameOfHostPath(env, dir);
    if (dos != dir && dos.size() <= lorvant::kBoardDirWidth) {
      return "a drive of LORVANT_DRIVES holds it: give it as the board does, " + dos;
    }
    const fs::path path(dir);
    const char drive = FreeDrive(drives);
    const std::string mapped = std::string(1, drive) + "=" + path.parent_path().string();
    return "map a drive to a folder above it with LORVANT_DRIVES and give the DOS path: "
           "LORVANT_DRIVES=" +
           lorvant::ShellQuoted(drives.empty() ? mapped : drives + ";" + mapped) +
           " and BOARDDIR " + std::string(1, drive) + ":\\" + path.filename().string();
  }
  return "map a drive to a folder deeper in the tree with LORVANT_DRIVES (D=the host folder "
         "of a folder of " +
         dir + ") and give the shorter DOS path from that drive";
}

// The node record's board directory from text, or why there is none (exit kUsage).
std::optional<std::string> RecordDir(const std::string& text, std::string& fault,
                                     std::string& wayOut) {
  const std::string dir = lorvant::NodeBoardDirFrom(text);
  if (!dir.empty()) return dir;
  if (text.find_first_not_of(" \t") == std::string::npos) {
    fault = "the board directory is empty";
    return std::nullopt;
  }
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
  fault = "the board directory " + shown + " is " + std::to_string(shown.size()) +
          " characters long; a node record of Lorvant.cfg holds at most 50";
  wayOut = LongPathWayOut(shown);
  return std::nullopt;
}

// Checks the board; true when the installation may be written.
bool BoardAccepted(const std::string& boardDir, const lorvant::BoardSurvey& survey, bool force) {
  std::string fault = survey.fault;
  if (!lorvant::IsPlaceableBoardDir(boardDir)) {
    fault = boardDir + " is neither a DOS path with a drive nor an absolute path";
  }
  if (fault.empty()) return true;
  std::fprintf(stderr, "lorvant-setup: %s\n", fault.c_str());
  const std::string advice = Advice(boardDir, survey);
  if (!advice.empty()) std::fprintf(stderr, "  (%s)\n", advice.c_str());
  if (!force) {
    std::fputs("lorvant-setup: nothing written; --force writes the installation all the same\n",
               stderr);
    return false;
  }
  std::fputs("lorvant-setup: writing it all the same (--force)\n", stderr);
  return true;
}

// The host name of DIR/name as the purge would find it: an existing file in any case.
std::string InstallFile(const lorvant::Environment& env, const std::string& dir, const char* name) {
  try {
    return lorvant::ResolveDosPath(env, (fs::path(dir) / name).string());
  } catch (const lorvant::ProgramError&) {
    return (fs::path(dir) / name).string();  // two names in different case: the error shows
  }
}

// An installation file that is there: anything at the name but an empty regular file (a run
// of lorpurge in an unconfigured folder leaves empty ones behind). A link counts as there,
// even one that points nowhere.
bool InUse(const std::string& path) {
  try {
    const lorvant::Folder folder = lorvant::Folder::OfFile(path);
    const std::string name = lorvant::BaseName(path);
    const lorvant::EntryKind kind = folder.Kind(name);
    if (kind == lorvant::EntryKind::kMissing) return false;
    return kind != lorvant::EntryKind::kFile || folder.Stat(name).st_size > 0;
  } catch (const lorvant::ProgramError&) {
    return false;  // no folder there: MakeFolders makes it
  }
}

bool IsFolder(const std::string& path) {
  try {
    lorvant::Folder::Open(path);
    return true;
  } catch (const lorvant::ProgramError&) {
    return false;
  }
}

// Makes dir and the folders above it that are missing, each through the folder seam.
void MakeFolders(const std::string& dir) {
  fs::path path = fs::path(dir).lexically_normal();
  if (!path.empty() && path.filename().empty()) path = path.parent_path();  // "dir/"
  if (path.empty() || IsFolder(path.string())) return;
  if (path.has_parent_path() && path.parent_path() != path) MakeFolders(path.parent_path());
  lorvant::Folder::OfFile(path.string()).MakeSub(path.filename().string());
}

// One record per node, in the order of their numbers.
std::string NodeFile(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& boardDir : records) bytes += lorvant::SampleNodeFile(boardDir);
  return bytes;
}

int WriteInstallation(const std::string& dir, const std::vector<std::string>& records, bool force) {
  const lorvant::Environment env = lorvant::Environment::FromProcess();
  MakeFolders(dir);
  const std::pair<const char*, std::string> files[] = {
      {"Lorvant.dat", lorvant::SampleTextResource()},
      {"Lorvant.opt", lorvant::SampleOptions()},
      {"Lorvant.cfg", NodeFile(records)},
  };
  for (const auto& [name, contents] : files) {
    const std::string path = InstallFile(env, dir, name);
    if (!force && InUse(path)) {
      std::fprintf(stderr, "lorvant-setup: %s already exists; --force replaces it\n", path.c_str());
      return kNotWritten;
    }
  }
  for (const auto& [name, contents] : files) {
    lorvant::WriteFileAtomically(InstallFile(env, dir, name), contents);
  }
  return kWritten;
}

void PrintFile(const lorvant::SurveyedFile& file) {
  std::printf("  %-36s %s\n", file.what.c_str(), file.name.c_str());
  if (!file.fault.empty()) {
    std::printf("  %-36s cannot be placed: %s\n", "", file.fault.c_str());
  } else {
    std::printf("  %-36s %s (%s)\n", "", file.hostPath.c_str(),
                file.exists ? "there" : "missing or empty");
  }
}

void PrintNextSteps(const std::string& dir, const std::vector<std::string>& records,
                    const std::map<std::string, lorvant::BoardSurvey>& surveys) {
  const std::string home = fs::absolute(dir).lexically_normal().string();
  const auto drives = lorvant::Environment::FromProcess().Get("LORVANT_DRIVES");
  if (records.size() == 1) {
    std::printf("Installation written in %s (board directory %s)\n", home.c_str(),
                records.front().c_str());
  } else {
    std::printf("Installation written in %s (%zu node records)\n", home.c_str(), records.size());
  }
  std::vector<std::string> shown;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const std::string& boardDir = records[n];
    if (records.size() > 1)
      std::printf("\nNode %zu: board directory %s\n", n + 1, boardDir.c_str());
    if (std::find(shown.begin(), shown.end(), boardDir) != shown.end()) {
      if (records.size() > 1) std::puts("  (the same board directory as above)");
      continue;
    }
    shown.push_back(boardDir);
    const lorvant::BoardSurvey& survey = surveys.at(boardDir);
    std::puts(records.size() > 1 ? "The node's files, as lorpurge finds them:"
                                 : "\nThe board's files, as lorpurge finds them:");
    PrintFile(survey.pcbDat);
    for (const lorvant::SurveyedFile& log : survey.logs) PrintFile(log);
  }
  std::puts("\nFor a shell profile:");
  std::printf("  export LORVANT=%s\n", lorvant::ShellQuoted(home).c_str());
  if (drives) std::printf("  export LORVANT_DRIVES=%s\n", lorvant::ShellQuoted(*drives).c_str());
  std::puts("For the top of a crontab:");
  std::printf("  LORVANT=%s\n", home.c_str());
  if (drives) std::printf("  LORVANT_DRIVES=%s\n", drives->c_str());
  std::puts("A first run to try (a dry run: it shows what would go and changes nothing):");
  if (records.size() == 1) {
    std::puts("  lorpurge --dry-run /TextDays:90");
  } else {
    std::printf("  lorpurge --dry-run /CallDays:%zu:30   (node %zu's caller log)\n", records.size(),
                records.size());
  }
}

// The node records the arguments ask for (record 1 first), or a usage fault.
std::optional<std::vector<std::string>> Records(const Arguments& args, std::string& fault,
                                                std::string& wayOut) {
  std::map<int, std::string> nodes = args.nodes;
  const std::size_t positional = nodes.empty() ? 2 : (nodes.contains(1) ? 1 : 2);
  if (args.names.size() != positional) {
    fault = nodes.empty()       ? "DIR and BOARDDIR are needed"
            : nodes.contains(1) ? "with --node 1, only DIR stands alone"
                                : "DIR and node 1's BOARDDIR are needed (or --node 1 BOARDDIR)";
    return std::nullopt;
  }
  if (positional == 2) nodes[1] = args.names[1];
  std::vector<std::string> records(static_cast<std::size_t>(nodes.rbegin()->first));
  for (const auto& [node, text] : nodes) {
    const std::optional<std::string> dir = RecordDir(text, fault, wayOut);
    if (!dir) {
      if (args.nodes.size() > 0) fault = "node " + std::to_string(node) + ": " + fault;
      return std::nullopt;
    }
    records[static_cast<std::size_t>(node - 1)] = *dir;
  }
  // A node without a record of its own takes record 1, as the purge does.
  for (std::string& record : records) {
    if (record.empty()) record = records.front();
  }
  return records;
}

int Setup(const Arguments& args) {
  std::string fault, wayOut;
  const std::optional<std::vector<std::string>> records = Records(args, fault, wayOut);
  if (!records) {
    std::fprintf(stderr, "lorvant-setup: %s\n", fault.c_str());
    if (!wayOut.empty()) std::fprintf(stderr, "  (%s)\n", wayOut.c_str());
    if (wayOut.empty()) std::fputs(kUsageText, stderr);
    return kUsage;
  }
  const lorvant::Environment env = lorvant::Environment::FromProcess();
  std::map<std::string, lorvant::BoardSurvey> surveys;
  bool accepted = true;
  for (const std::string& boardDir : *records) {
    if (surveys.contains(boardDir)) continue;
    surveys.emplace(boardDir, lorvant::SurveyBoard(env, boardDir));
    accepted &= BoardAccepted(boardDir, surveys.at(boardDir), args.force);
  }
  if (!accepted) return kBoardUnusable;
  const int written = WriteInstallation(args.names[0], *records, args.force);
  if (written == kWritten) PrintNextSteps(args.names[0], *records, surveys);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = Parse(argc, argv);
  if (args.help || args.version) {
    std::fputs(args.help ? kHelp : "lorvant-setup (Lorvantool) " LORVANT_VERSION "\n", stdout);
    return kWritten;
  }
  if (!args.fault.empty()) {
    std::fprintf(stderr, "lorvant-setup: %s\n%s", args.fault.c_str(), kUsageText);
    return kUsage;
  }
  // A relative LORVANT_DRIVES root is the current folder's; what is printed for a profile or
  // a crontab is the absolute path, which works from any folder.
  lorvant::MakeProcessPathsAbsolute();
  try {
    return Setup(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lorvant-setup: %s\n", error.what());
    return kNotWritten;
  }
}
