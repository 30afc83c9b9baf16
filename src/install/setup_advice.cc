/*
 * Turns a fault of a board directory or a drive into a sentence that tells the sysop what to type.
 * BoardDirAdvice tries the causes from the most specific to the most general and returns the first
 * that applies. Drive problems go through UnmappedDrive, which finds the letter, and
 * UnmappedDriveAdvice, which composes the new LORVANT_DRIVES value. Folders are only opened and
 * listed, and a ProgramError from that means there is no hint, not a failure.
 */
#include "install/setup_advice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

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
std::string ParentWithPcbDat(const FileHost& files, const BoardSurvey& survey) {
  // Without a host path there is no folder to look above.
  if (survey.pcbDat.hostPath.empty()) return "";
  const fs::path folder = fs::path(survey.pcbDat.hostPath).parent_path();
  const fs::path parent = folder.parent_path();
  // The root is its own parent, so nothing lies above it.
  if (parent == folder) return "";
  try {
    // Opened only for its exception: when the board directory itself is missing, the catch below
    // drops the hint, as a PCBoard.dat further up would not explain the fault.
    Folder::Open(files, folder.string());  // the board directory itself is there
    const Folder above = Folder::Open(files, parent.string());
    for (const std::string& name : above.List()) {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The kind is checked too, so a folder that happens to be called pcboard.dat is no hint.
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
  // Starts at D, so A, B and C are not proposed. With "C=/srv/c;d=/srv/d" the result is E, because
  // the letter of an entry counts in either case.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    bool used = false;
    for (std::size_t at = 0; at <= drives.size(); ++at) {
      // The last entry has no semicolon after it; find then gives npos and min cuts it to the end
      // of the string.
      const std::size_t end = std::min(drives.find(';', at), drives.size());
      const std::string entry = drives.substr(at, end - at);
      used |= entry.size() > 1 && entry[1] == '=' &&
              std::toupper(static_cast<unsigned char>(entry[0])) == letter;
      // Leaves at on the semicolon, and the loop's ++at steps over it to the next entry.
      at = end;
    }
    if (!used) return letter;
  }
  // With D to Z all taken there is no free letter, and the example falls back to D.
  return 'D';
}

bool IsFolderThere(const FileHost& files, const std::string& path) {
  try {
    Folder::Open(files, path);
    return true;
  } catch (const ProgramError&) {
    return false;
  }
}

// A host folder to show for a drive in an example: beside a mapped drive whose folder is named
// after its own letter (C=/srv/dosbox/c gives /srv/dosbox/d), else under /srv/dosbox.
std::string ExampleDriveFolder(const Environment& env, char drive) {
  // The first mapped drive in letter order whose folder is named after it decides. drive must be
  // upper case, since it is used as it is when that folder name is upper case: C=/srv/DOS/C gives
  // /srv/DOS/D for drive D.
  for (char mapped = 'A'; mapped <= 'Z'; ++mapped) {
    const std::optional<std::string> root = MappedDriveRoot(env, mapped);
    if (!root) continue;
    const fs::path path = fs::path(*root).lexically_normal();
    const std::string name = path.filename().string();
    if (name.size() == 1 && std::toupper(static_cast<unsigned char>(name[0])) == mapped) {
      const bool lower = std::islower(static_cast<unsigned char>(name[0])) != 0;
      const char letter =
          lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(drive))) : drive;
      return (path.parent_path() / std::string(1, letter)).string();
    }
  }
  return "/srv/dosbox/" +
         std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(drive))));
}

}  // namespace

std::string BoardDirAdvice(const Host& host, const std::string& boardDir,
                           const BoardSurvey& survey) {
  const Environment& env = host.env;
  // Comes first because the mistake is in how the path was typed; advice about drives or folders
  // would be about a path the sysop did not mean.
  if (LostItsBackslashes(boardDir)) return QuotingAdvice(boardDir);
  if (!IsPlaceableBoardDir(boardDir)) {
    return "give the board directory as the board names it: a DOS path with its drive "
           "(C:\\PCB) or an absolute path (/srv/bbs/pcb)";
  }
  // Looks at the name the survey used for PCBoard.dat, not at boardDir.
  if (const char drive = UnmappedDrive(env, survey.pcbDat.name); drive != 0) {
    return UnmappedDriveAdvice(host, drive);
  }
  // The survey has its own words for this fault and the caller prints them, so nothing is added.
  if (!survey.pcbDat.fault.empty()) return "";
  if (const std::string parent = ParentWithPcbDat(host.files, survey); !parent.empty()) {
    const std::string dos = DosNameOfHostPath(env, parent);
    // The DOS name equals the host path when no mapped drive holds the folder; the path is then
    // shown once instead of twice.
    const std::string named = dos == parent ? parent : dos + " (" + parent + ")";
    return "the folder above it, " + named +
           ", holds a PCBoard.dat: is that the board "
           "directory?";
  }
  return "BOARDDIR is the folder that holds the board's PCBoard.dat";
}

// dir must come without a trailing separator, as RecordDir passes it: filename() would otherwise
// be empty and the suggested DOS path would end after the drive.
std::string LongPathWayOut(const Environment& env, const std::string& dir) {
  const std::string drives = env.Get("LORVANT_DRIVES").value_or("");
  if (IsNativePath(dir)) {
    const std::string dos = DosNameOfHostPath(env, dir);
    // A DOS name is offered only if it differs from the host path and passes the same length check
    // as the node record.
    if (dos != dir && !NodeBoardDirFrom(dos).empty()) {  // it fits the node record
      return "a drive of LORVANT_DRIVES holds it: give it as the board does, " + dos;
    }
    const fs::path path(dir);
    // No mapped drive gives a short enough name, so a new one is put on the parent folder. With
    // C=/srv/c set, a directory ending in /boards/pcb is given as D:\pcb, with D mapped to the
    // folder that ends in /boards.
    const char drive = FreeDrive(drives);
    const std::string mapped = std::string(1, drive) + "=" + path.parent_path().string();
    return "add " + mapped + " (a drive for the folder above it) to LORVANT_DRIVES and give " +
           "BOARDDIR as the DOS path from there, " + std::string(1, drive) + ":\\" +
           path.filename().string() +
           ": LORVANT_DRIVES=" + ShellQuoted(drives.empty() ? mapped : drives + ";" + mapped);
  }
  // A DOS path that is too long gets a general hint without a ready value, as its host folder is
  // not looked up here.
  return "add a drive for a folder deeper in the tree to LORVANT_DRIVES (D=the host folder of a "
         "folder of " +
         dir + ") and give the shorter DOS path from that drive";
}

char UnmappedDrive(const Environment& env, const std::string& path) {
  // The size is tested before the characters are read, so an empty or one-letter path gives 0.
  // What follows the colon does not matter: C:PCB is judged by its drive as well.
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) {
    return 0;
  }
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  return MappedDriveRoot(env, drive) ? 0 : drive;
}

std::string UnmappedDriveAdvice(const Host& host, char drive) {
  const Environment& env = host.env;
  const std::string folder = ExampleDriveFolder(env, drive);
  const std::string mapping = std::string(1, drive) + "=" + folder;
  const std::optional<std::string> drives = env.Get("LORVANT_DRIVES");
  // A variable of nothing but blanks, tabs and semicolons maps no drive and is treated as not set.
  // Past this point the value holds at least one other character.
  if (!drives || drives->find_first_not_of(" \t;") == std::string::npos) {
    return "LORVANT_DRIVES is not set; it names the host folder of each of the board's DOS "
           "drives: set it, for example LORVANT_DRIVES=" +
           ShellQuoted(mapping);
  }
  // Trailing semicolons and blanks go, so that joining with ";" leaves no empty entry: "C=/srv/c;"
  // becomes "C=/srv/c;E=..." and not "C=/srv/c;;E=...".
  std::string value = *drives;
  while (!value.empty() && (value.back() == ';' || value.back() == ' ')) value.pop_back();
  // The folder is a guess from the pattern of the other drives; it is called the drive's host
  // folder only when it can be opened.
  const std::string which = IsFolderThere(host.files, folder)
                                ? "the host folder of the board's drive "
                                : "or wherever the host keeps the board's drive ";
  return "add " + mapping + " (" + which + drive +
         ":) to LORVANT_DRIVES: LORVANT_DRIVES=" + ShellQuoted(value + ";" + mapping);
}

// The unmapped drive is tested before file.fault, so its wording wins over the survey's. Pass
// advise as false only after the full advice was printed, since the short form says "as above".
std::string PlacementFault(const Host& host, const SurveyedFile& file, bool advise) {
  const Environment& env = host.env;
  if (const char drive = UnmappedDrive(env, file.name); drive != 0) {
    const std::string fault = "drive " + std::string(1, drive) + ": is not mapped to a host folder";
    return advise ? fault + "; " + UnmappedDriveAdvice(host, drive)
                  : fault + " (add it to LORVANT_DRIVES, as above)";
  }
  return file.fault;
}

// A bare "C:" does not count, as no name follows the colon, and neither does "C:/PCB", which still
// has a separator.
bool LostItsBackslashes(const std::string& path) {
  return path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] != '\\' && path[2] != '/';
}

// Takes only the drive from path, which must start with a letter and a colon. The lost separators
// cannot be recovered, so PCB\MAIN stands as a fixed example.
std::string QuotingAdvice(const std::string& path) {
  const std::string drive = path.substr(0, 2);
  return "the shell takes the backslashes out of a path that is not quoted: " + drive +
         "\\PCB\\MAIN reaches lorvant-setup as " + drive +
         "PCBMAIN; give the path in single quotes, as in '" + drive + "\\PCB\\MAIN'";
}

}  // namespace lorvant
