#include "install/setup_advice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "install/sample_files.h"
#include "system/dos_path.h"
#include "system/folder.h"
#include "system/process.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

// The host folder that holds a PCBoard.dat (any case) right above the board directory that
// has none, or "": the sysop gave the board's MAIN (or GEN) folder instead of its own.
std::string ParentWithPcbDat(const BoardSurvey& survey) {
  if (survey.pcbDat.hostPath.empty()) return "";
  const fs::path folder = fs::path(survey.pcbDat.hostPath).parent_path();
  const fs::path parent = folder.parent_path();
  if (parent == folder) return "";
  try {
    Folder::Open(folder.string());  // the board directory itself is there
    const Folder above = Folder::Open(parent.string());
    for (const std::string& name : above.List()) {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "PCBOARD.DAT" && above.Kind(name) == EntryKind::kFile) {
        return parent.string();
      }
    }
  } catch (const ProgramError&) {
    // A folder that cannot be opened or listed gives no hint.
  }
  return "";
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

}  // namespace

std::string BoardDirAdvice(const Environment& env, const std::string& boardDir,
                           const BoardSurvey& survey) {
  if (!IsPlaceableBoardDir(boardDir)) {
    return "give the board directory as the board names it: a DOS path with its drive "
           "(C:\\PCB) or an absolute path (/srv/bbs/pcb)";
  }
  if (!survey.pcbDat.fault.empty()) {
    if (env.Get("LORVANT_DRIVES")) return "";
    return "LORVANT_DRIVES is not set; it names the host folder of each DOS drive, for "
           "example LORVANT_DRIVES='C=/srv/dosbox/c'";
  }
  if (const std::string parent = ParentWithPcbDat(survey); !parent.empty()) {
    const std::string dos = DosNameOfHostPath(env, parent);
    const std::string named = dos == parent ? parent : dos + " (" + parent + ")";
    return "the folder above it, " + named +
           ", holds a PCBoard.dat: is that the board "
           "directory?";
  }
  return "BOARDDIR is the folder that holds the board's PCBoard.dat";
}

std::string LongPathWayOut(const Environment& env, const std::string& dir) {
  const std::string drives = env.Get("LORVANT_DRIVES").value_or("");
  if (IsNativePath(dir)) {
    const std::string dos = DosNameOfHostPath(env, dir);
    if (dos != dir && !NodeBoardDirFrom(dos).empty()) {  // it fits the node record
      return "a drive of LORVANT_DRIVES holds it: give it as the board does, " + dos;
    }
    const fs::path path(dir);
    const char drive = FreeDrive(drives);
    const std::string mapped = std::string(1, drive) + "=" + path.parent_path().string();
    return "map a drive to a folder above it with LORVANT_DRIVES and give the DOS path: "
           "LORVANT_DRIVES=" +
           ShellQuoted(drives.empty() ? mapped : drives + ";" + mapped) + " and BOARDDIR " +
           std::string(1, drive) + ":\\" + path.filename().string();
  }
  return "map a drive to a folder deeper in the tree with LORVANT_DRIVES (D=the host folder "
         "of a folder of " +
         dir + ") and give the shorter DOS path from that drive";
}

}  // namespace lorvant
