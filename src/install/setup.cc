#include "install/setup.h"

#include <filesystem>
#include <map>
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
bool BoardAccepted(const Environment& env, const std::string& boardDir, const BoardSurvey& survey,
                   bool force, std::ostream& err) {
  std::string fault = survey.fault;
  if (!IsPlaceableBoardDir(boardDir)) {
    fault = boardDir + " is neither a DOS path with a drive nor an absolute path";
  }
  if (fault.empty()) return true;
  err << "lorvant-setup: " << fault << '\n';
  const std::string advice = BoardDirAdvice(env, boardDir, survey);
  if (!advice.empty()) err << "  (" << advice << ")\n";
  if (!force) {
    err << "lorvant-setup: nothing written; --force writes the installation all the same\n";
    return false;
  }
  err << "lorvant-setup: writing it all the same (--force)\n";
  return true;
}

// The host name of DIR/name as the purge would find it: an existing file in any case.
std::string InstallFile(const Environment& env, const std::string& dir, const char* name) {
  try {
    return ResolveDosPath(env, (fs::path(dir) / name).string());
  } catch (const ProgramError&) {
    return (fs::path(dir) / name).string();  // two names in different case: the error shows
  }
}

// An installation file that is there: anything at the name but an empty regular file (a run
// of lorpurge in an unconfigured folder leaves empty ones behind). A link counts as there,
// even one that points nowhere.
bool InUse(const std::string& path) {
  try {
    const Folder folder = Folder::OfFile(path);
    const std::string name = BaseName(path);
    const EntryKind kind = folder.Kind(name);
    if (kind == EntryKind::kMissing) return false;
    return kind != EntryKind::kFile || folder.Stat(name).st_size > 0;
  } catch (const ProgramError&) {
    return false;  // no folder there: MakeFolders makes it
  }
}

bool IsFolder(const std::string& path) {
  try {
    Folder::Open(path);
    return true;
  } catch (const ProgramError&) {
    return false;
  }
}

// Makes dir and the folders above it that are missing, each through the folder seam.
void MakeFolders(const std::string& dir) {
  fs::path path = fs::path(dir).lexically_normal();
  if (!path.empty() && path.filename().empty()) path = path.parent_path();  // "dir/"
  if (path.empty() || IsFolder(path.string())) return;
  if (path.has_parent_path() && path.parent_path() != path) MakeFolders(path.parent_path());
  Folder::OfFile(path.string()).MakeSub(path.filename().string());
}

// One record per node, in the order of their numbers.
std::string NodeFile(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& boardDir : records) bytes += SampleNodeFile(boardDir);
  return bytes;
}

int WriteInstallation(const Environment& env, const std::string& dir,
                      const std::vector<std::string>& records, bool force, std::ostream& err) {
  MakeFolders(dir);
  const std::pair<const char*, std::string> files[] = {
      {"Lorvant.dat", SampleTextResource()},
      {"Lorvant.opt", SampleOptions()},
      {"Lorvant.cfg", NodeFile(records)},
  };
  for (const auto& [name, contents] : files) {
    const std::string path = InstallFile(env, dir, name);
    if (!force && InUse(path)) {
      err << "lorvant-setup: " << path << " already exists; --force replaces it\n";
      return kSetupNotWritten;
    }
  }
  for (const auto& [name, contents] : files) {
    WriteFileAtomically(InstallFile(env, dir, name), contents);
  }
  return kSetupWritten;
}

int Setup(const SetupArguments& args, const Environment& env, const BoardSurveyor& survey,
          std::ostream& out, std::ostream& err) {
  SetupUsageFault usage;
  const std::optional<std::vector<std::string>> records = NodeRecords(args, env, usage);
  if (!records) {
    err << "lorvant-setup: " << usage.fault << '\n';
    if (!usage.wayOut.empty()) err << "  (" << usage.wayOut << ")\n";
    if (usage.wayOut.empty()) err << SetupUsageText();
    return kSetupUsage;
  }
  std::map<std::string, BoardSurvey> surveys;
  bool accepted = true;
  for (const std::string& boardDir : *records) {
    if (surveys.contains(boardDir)) continue;
    surveys.emplace(boardDir, survey(boardDir));
    accepted &= BoardAccepted(env, boardDir, surveys.at(boardDir), args.force, err);
  }
  if (!accepted) return kSetupBoardUnusable;
  const std::string& dir = args.names[0];
  const int written = WriteInstallation(env, dir, *records, args.force, err);
  if (written == kSetupWritten) {
    PrintSetupReport(out, env, fs::absolute(dir).lexically_normal().string(), *records, surveys);
  }
  return written;
}

}  // namespace

int RunSetup(const SetupArguments& args, const Environment& env, const BoardSurveyor& survey,
             std::ostream& out, std::ostream& err) {
  if (!args.fault.empty()) {
    err << "lorvant-setup: " << args.fault << '\n' << SetupUsageText();
    return kSetupUsage;
  }
  try {
    return Setup(args, env, survey, out, err);
  } catch (const std::exception& error) {
    err << "lorvant-setup: " << error.what() << '\n';
    return kSetupNotWritten;
  }
}

}  // namespace lorvant
