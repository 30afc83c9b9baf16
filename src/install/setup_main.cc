// lorvant-setup DIR BOARDDIR: writes the installation directory of a new board (Lorvant.dat,
// Lorvant.opt with tones on, Lorvant.cfg with one node record naming BOARDDIR). It is the
// only program that writes these files; an existing installation is left alone unless
// --force is given.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "install/atomic_write.h"
#include "install/sample_files.h"
#include "system/folder.h"

namespace {

constexpr const char* kUsage =
    "usage: lorvant-setup [--force] DIR BOARDDIR\n"
    "  DIR       the installation directory to write (created when missing)\n"
    "  BOARDDIR  the directory holding PCBoard.dat, as the board names it (C:\\PCB or\n"
    "            /srv/bbs/pcb); at most 50 characters\n";

struct Arguments {
  bool force = false;
  std::vector<std::string> names;
};

Arguments Parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--force") {
      args.force = true;
    } else {
      args.names.push_back(arg);
    }
  }
  return args;
}

// Makes dir and the folders above it that are missing, each through the folder seam.
void MakeFolders(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::path path = fs::path(dir).lexically_normal();
  if (!path.empty() && path.filename().empty()) path = path.parent_path();  // "dir/"
  if (path.empty() || fs::is_directory(path)) return;
  if (path.has_parent_path() && path.parent_path() != path) MakeFolders(path.parent_path());
  lorvant::Folder::OfFile(path.string()).MakeSub(path.filename().string());
}

int Setup(const std::string& dir, const std::string& boardDir, bool force) {
  namespace fs = std::filesystem;
  const std::pair<const char*, std::string> files[] = {
      {"Lorvant.dat", lorvant::SampleTextResource()},
      {"Lorvant.opt", lorvant::SampleOptions()},
      {"Lorvant.cfg", lorvant::SampleNodeFile(boardDir)},
  };
  MakeFolders(dir);
  if (!force) {
    for (const auto& [name, contents] : files) {
      // A link counts as there, even one that points nowhere.
      if (fs::exists(fs::symlink_status(fs::path(dir) / name))) {
        std::fprintf(stderr, "lorvant-setup: %s already exists; --force replaces it\n",
                     (fs::path(dir) / name).c_str());
        return 1;
      }
    }
  }
  for (const auto& [name, contents] : files) {
    lorvant::WriteFileAtomically((fs::path(dir) / name).string(), contents);
  }
  std::printf("Installation written in %s (board directory %s)\n", dir.c_str(), boardDir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = Parse(argc, argv);
  if (args.names.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string boardDir = lorvant::NodeBoardDirFrom(args.names[1]);
  if (boardDir.empty()) {
    std::fprintf(stderr, "lorvant-setup: the board directory must be 1 to 50 characters\n");
    return 2;
  }
  try {
    return Setup(args.names[0], boardDir, args.force);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lorvant-setup: %s\n", error.what());
    return 1;
  }
}
