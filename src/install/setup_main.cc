// lorvant-setup DIR BOARDDIR: writes the installation directory of a new board (Lorvant.dat,
// Lorvant.opt with tones on, Lorvant.cfg with one node record naming BOARDDIR). It is the
// only program that writes these files; an existing installation is left alone unless
// --force is given. BOARDDIR is checked first, as the purge will find it: a DOS path whose
// drive LORVANT_DRIVES maps, or an absolute path, holding PCBoard.dat. On success it says
// what to set for lorpurge and which logs the board's PCBoard.dat names.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "install/atomic_write.h"
#include "install/sample_files.h"
#include "purge/board_survey.h"
#include "system/dos_path.h"
#include "system/environment.h"
#include "system/folder.h"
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
    "usage: lorvant-setup [--force] DIR BOARDDIR   (lorvant-setup --help for more)\n";

constexpr const char* kHelp = R"(usage: lorvant-setup [--force] DIR BOARDDIR
       lorvant-setup --help | --version

Writes the installation directory DIR of lorpurge for the board whose
PCBoard.dat lies in BOARDDIR: Lorvant.dat (the texts of the notices),
Lorvant.opt (tones on) and Lorvant.cfg (one node record naming BOARDDIR).
DIR is created when missing.

  DIR        the installation directory to write; lorpurge finds it through
             LORVANT=DIR
  BOARDDIR   the directory holding PCBoard.dat, as the board names it: a DOS
             path whose drive LORVANT_DRIVES maps (C:\PCB) or an absolute path
             (/srv/bbs/pcb); at most 50 characters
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
  2  usage: an unknown option, a missing argument, a BOARDDIR that is empty or
     longer than 50 characters
  4  BOARDDIR cannot be used: not a DOS path with a drive nor an absolute path,
     its drive not mapped by LORVANT_DRIVES, or no PCBoard.dat in it (or one of
     fewer than 90 lines)

Environment:
  LORVANT_DRIVES  the host folders of the board's DOS drives, for example
                  "C=/srv/dosbox/c;D=/mnt/cdrom"
)";

struct Arguments {
  bool force = false;
  bool help = false;
  bool version = false;
  std::string unknown;  // the first option that is none of these
  std::vector<std::string> names;
};

Arguments Parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--force") {
      args.force = true;
    } else if (arg == "--help") {
      args.help = true;
    } else if (arg == "--version") {
      args.version = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      if (args.unknown.empty()) args.unknown = arg;
    } else {
      args.names.push_back(arg);
    }
  }
  return args;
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
  return "BOARDDIR is the folder that holds the board's PCBoard.dat";
}

// Checks the board; true when the installation may be written.
bool BoardAccepted(const std::string& boardDir, const lorvant::BoardSurvey& survey,
                   bool force) {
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
std::string InstallFile(const lorvant::Environment& env, const std::string& dir,
                        const char* name) {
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

int WriteInstallation(const std::string& dir, const std::string& boardDir, bool force) {
  const lorvant::Environment env = lorvant::Environment::FromProcess();
  MakeFolders(dir);
  const std::pair<const char*, std::string> files[] = {
      {"Lorvant.dat", lorvant::SampleTextResource()},
      {"Lorvant.opt", lorvant::SampleOptions()},
      {"Lorvant.cfg", lorvant::SampleNodeFile(boardDir)},
  };
  for (const auto& [name, contents] : files) {
    const std::string path = InstallFile(env, dir, name);
    if (!force && InUse(path)) {
      std::fprintf(stderr, "lorvant-setup: %s already exists; --force replaces it\n",
                   path.c_str());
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

void PrintNextSteps(const std::string& dir, const std::string& boardDir,
                    const lorvant::BoardSurvey& survey) {
  const std::string home = fs::absolute(dir).lexically_normal().string();
  const auto drives = lorvant::Environment::FromProcess().Get("LORVANT_DRIVES");
  std::printf("Installation written in %s (board directory %s)\n", home.c_str(),
              boardDir.c_str());
  std::puts("\nThe board's files, as lorpurge finds them:");
  PrintFile(survey.pcbDat);
  for (const lorvant::SurveyedFile& log : survey.logs) PrintFile(log);
  std::puts("\nFor a shell profile:");
  std::printf("  export LORVANT=%s\n", lorvant::ShellQuoted(home).c_str());
  if (drives) std::printf("  export LORVANT_DRIVES=%s\n", lorvant::ShellQuoted(*drives).c_str());
  std::puts("For the top of a crontab:");
  std::printf("  LORVANT=%s\n", home.c_str());
  if (drives) std::printf("  LORVANT_DRIVES=%s\n", drives->c_str());
  std::puts("A first run to try (a dry run: it shows what would go and changes nothing):");
  std::puts("  lorpurge --dry-run /TextDays:90");
}

int Setup(const Arguments& args) {
  if (args.names.size() != 2) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  const std::string boardDir = lorvant::NodeBoardDirFrom(args.names[1]);
  if (boardDir.empty()) {
    std::fputs("lorvant-setup: the board directory must be 1 to 50 characters\n", stderr);
    return kUsage;
  }
  const lorvant::BoardSurvey survey =
      lorvant::SurveyBoard(lorvant::Environment::FromProcess(), boardDir);
  if (!BoardAccepted(boardDir, survey, args.force)) return kBoardUnusable;
  const int written = WriteInstallation(args.names[0], boardDir, args.force);
  if (written == kWritten) PrintNextSteps(args.names[0], boardDir, survey);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = Parse(argc, argv);
  if (args.help || args.version) {
    std::fputs(args.help ? kHelp : "lorvant-setup (Lorvantool) " LORVANT_VERSION "\n", stdout);
    return kWritten;
  }
  if (!args.unknown.empty()) {
    std::fprintf(stderr, "lorvant-setup: unknown option %s\n%s", args.unknown.c_str(),
                 kUsageText);
    return kUsage;
  }
  try {
    return Setup(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lorvant-setup: %s\n", error.what());
    return kNotWritten;
  }
}
