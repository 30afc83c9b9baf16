#include "install/setup.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install/atomic_write.h"
#include "install/sample_files.h"
#include "install/setup_advice.h"
#include "install/setup_report.h"
#include "system/dos_path.h"
#include "system/folder.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

// Checks the board; true when the installation may be written.
bool BoardAccepted(const Host& host, const std::string& boardDir, const BoardSurvey& survey,
                   bool force, std::ostream& err) {
  std::string fault = survey.fault;
  if (!IsPlaceableBoardDir(boardDir)) {
    fault = boardDir + " is neither a DOS path with a drive nor an absolute path";
  } else if (const char drive = UnmappedDrive(host.env, boardDir); drive != 0) {
    fault = "drive " + std::string(1, drive) + ": of the board directory " + boardDir +
            " is not mapped to a host folder";
  }
  if (fault.empty()) return true;
  err << "lorvant-setup: " << fault << '\n';
  const std::string advice = BoardDirAdvice(host, boardDir, survey);
  if (!advice.empty()) err << "  (" << advice << ")\n";
  if (!force) {
    err << "lorvant-setup: nothing written; --force writes the installation all the same\n";
    return false;
  }
  err << "lorvant-setup: writing it all the same (--force)\n";
  return true;
}

// The host name of DIR/name as the purge would find it: an existing file in any case.
std::string InstallFile(const Host& host, const std::string& dir, const char* name) {
  try {
    return ResolveDosPath(host, (fs::path(dir) / name).string());
  } catch (const ProgramError&) {
    return (fs::path(dir) / name).string();  // two names in different case: the error shows
  }
}

// An installation file that is there: anything at the name but an empty regular file (a run
// of lorpurge in an unconfigured folder leaves empty ones behind). A link counts as there,
// even one that points nowhere.
bool InUse(const FileHost& files, const std::string& path) {
  try {
    const Folder folder = Folder::OfFile(files, path);
    const std::string name = BaseName(path);
    const EntryKind kind = folder.Kind(name);
    if (kind == EntryKind::kMissing) return false;
    return kind != EntryKind::kFile || folder.Stat(name).st_size > 0;
  } catch (const ProgramError&) {
    return false;  // no folder there: MakeFolders makes it
  }
}

bool IsFolder(const FileHost& files, const std::string& path) {
  try {
    Folder::Open(files, path);
    return true;
  } catch (const ProgramError&) {
    return false;
  }
}

// Makes dir and the folders above it that are missing, each through the folder seam.
void MakeFolders(const FileHost& files, const std::string& dir) {
  fs::path path = fs::path(dir).lexically_normal();
  if (!path.empty() && path.filename().empty()) path = path.parent_path();  // "dir/"
  if (path.empty() || IsFolder(files, path.string())) return;
  if (path.has_parent_path() && path.parent_path() != path) MakeFolders(files, path.parent_path());
  Folder::OfFile(files, path.string()).MakeSub(path.filename().string());
}

// One record per node, in the order of their numbers.
std::string NodeFile(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& boardDir : records) bytes += SampleNodeFile(boardDir);
  return bytes;
}

// True when path is a regular file that holds contents already.
bool Holds(const FileHost& files, const std::string& path, const std::string& contents) {
  try {
    const Folder folder = Folder::OfFile(files, path);
    const std::string name = BaseName(path);
    return folder.Kind(name) == EntryKind::kFile && folder.OpenForRead(name).ReadAll() == contents;
  } catch (const ProgramError&) {
    return false;
  }
}

struct Writing {
  int code = kSetupWritten;  // or kSetupNotWritten: refused, an installation is there
  bool wrote = false;        // false: every file held what it would be written with
};

// Writes the files that do not hold what they would be written with already, so that a second
// run for the same board rewrites nothing; refuses to replace one that is in use unless force.
Writing WriteInstallation(const Host& host, const std::string& dir,
                          const std::vector<std::string>& records, bool force, std::ostream& err) {
  MakeFolders(host.files, dir);
  struct File {
    std::string path;
    std::string contents;
    bool same;
  };
  std::vector<File> files;
  for (auto [name, contents] :
       {std::pair<const char*, std::string>{"Lorvant.dat", SampleTextResource()},
        {"Lorvant.opt", SampleOptions()},
        {"Lorvant.cfg", NodeFile(records)}}) {
    std::string path = InstallFile(host, dir, name);
    const bool same = Holds(host.files, path, contents);
    files.push_back({std::move(path), std::move(contents), same});
  }
  Writing writing;
  for (const File& file : files) {
    if (!file.same && !force && InUse(host.files, file.path)) {
      err << "lorvant-setup: " << file.path
          << " already exists and is not what lorvant-setup writes for this board; --force "
             "replaces it\n";
      writing.code = kSetupNotWritten;
      return writing;
    }
  }
  for (const File& file : files) {
    if (file.same) continue;
    WriteFileAtomically(host.files, file.path, file.contents);
    writing.wrote = true;
  }
  return writing;
}

// The host folder of DIR as given: a DOS path with its drive is placed through LORVANT_DRIVES,
// as lorpurge places LORVANT; anything else is a host path. A drive followed by a name is a
// DOS path the shell took the backslashes out of, and is refused.
std::optional<std::string> InstallDir(const Host& host, const std::string& text,
                                      SetupUsageFault& usage) {
  const Environment& env = host.env;
  if (LostItsBackslashes(text)) {
    usage.fault = "DIR " + text + " has no backslash after its drive";
    usage.wayOut = QuotingAdvice(text) + "; for a folder of that name here, ./" + text;
    return std::nullopt;
  }
  if (!IsPlaceableBoardDir(text) || IsNativePath(text)) return text;
  if (const char drive = UnmappedDrive(env, text); drive != 0) {
    usage.fault =
        "drive " + std::string(1, drive) + ": of DIR " + text + " is not mapped to a host folder";
    usage.wayOut = UnmappedDriveAdvice(host, drive);
    return std::nullopt;
  }
  try {
    return ResolveDosPath(host, text);
  } catch (const ProgramError& error) {
    usage.fault = error.what();
    return std::nullopt;
  }
}

// Says which files lorpurge cannot place, last and set apart, and gives the run its code.
int WarnOfUnplacedFiles(const SetupBoard& board, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> unplaced = UnplacedFiles(board);
  if (unplaced.empty()) return kSetupWritten;
  std::string names;
  for (std::size_t i = 0; i < unplaced.size(); ++i) {
    if (i > 0) names += i + 1 == unplaced.size() ? " and " : ", ";
    names += unplaced[i];
  }
  out.flush();  // the warning comes after the report, on a terminal and in a pipe alike
  err << "\nlorvant-setup: WARNING: the installation is in place, but lorpurge cannot place "
      << names << " (see \"cannot be placed\" above)\n";
  return kSetupFileNotPlaced;
}

int Setup(const SetupArguments& args, const Host& host, const BoardSurveyor& survey,
          std::ostream& out, std::ostream& err) {
  const Environment& env = host.env;
  SetupUsageFault usage;
  SetupBoard board;
  std::optional<std::string> dir;
  if (std::optional<std::vector<std::string>> records = NodeRecords(args, env, usage)) {
    board.records = std::move(*records);
    dir = InstallDir(host, args.names[0], usage);
  }
  if (!dir) {
    err << "lorvant-setup: " << usage.fault << '\n';
    if (!usage.wayOut.empty()) err << "  (" << usage.wayOut << ")\n";
    if (usage.wayOut.empty()) err << SetupUsageText();
    return kSetupUsage;
  }
  bool accepted = true;
  for (const std::string& boardDir : board.records) {
    if (board.surveys.contains(boardDir)) continue;
    board.surveys.emplace(boardDir, survey(boardDir));
    accepted &= BoardAccepted(host, boardDir, board.surveys.at(boardDir), args.force, err);
  }
  if (!accepted) return kSetupBoardUnusable;
  const Writing writing = WriteInstallation(host, *dir, board.records, args.force, err);
  if (writing.code != kSetupWritten) return writing.code;
  PrintSetupReport(out, host, fs::absolute(*dir).lexically_normal().string(), writing.wrote, board);
  return WarnOfUnplacedFiles(board, out, err);
}

}  // namespace

int RunSetup(const SetupArguments& args, const Host& host, const BoardSurveyor& survey,
             std::ostream& out, std::ostream& err) {
  if (!args.fault.empty()) {
    err << "lorvant-setup: " << args.fault << '\n' << SetupUsageText();
    return kSetupUsage;
  }
  try {
    return Setup(args, host, survey, out, err);
  } catch (const std::exception& error) {
    err << "lorvant-setup: " << error.what() << '\n';
    return kSetupNotWritten;
  }
}

}  // namespace lorvant
