/*
 * Turns DOS and native paths into host paths, and host paths back into DOS names for messages.
 * Resolution picks a root, splits the rest into components, tidies them by DOS rules where those
 * apply, then matches them one at a time against the disk. The components are views into the
 * caller's path, so nothing may change or free that text midway. The drive map is parsed afresh
 * from the environment for each query and no state is kept between calls.
 */
#include "system/dos_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "system/disk.h"
#include "system/file_host.h"
#include "system/folder.h"
#include "system/program_error.h"
#include "system/trim.h"

namespace lorvant {
namespace {

constexpr char kDrivesVariable[] = "LORVANT_DRIVES";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Folds ASCII letters alone; other bytes, accented letters included, must match exactly.
char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// The letter and colon suffice, so C:PCB counts as having a drive and is later resolved from the
// drive's root, like C:\PCB.
bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && FoldCase(path[0]) >= 'A' && FoldCase(path[0]) <= 'Z';
}

// The host directory LORVANT_DRIVES gives for drive letter ("C=/srv/dosbox/c;D=/mnt/cdrom").
std::optional<std::string> DriveRoot(const Environment& env, char letter) {
  std::optional<std::string> drives = env.Get(kDrivesVariable);
  if (!drives) return std::nullopt;
  std::string_view rest = *drives;
  // The first entry for the letter wins. Entries shorter than three characters, such as "C=", are
  // skipped, so a later entry for the same letter can still match.
  while (!rest.empty()) {
    std::size_t cut = rest.find(';');
    std::string entry = TrimBlanks(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (entry.size() >= 3 && entry[1] == '=' && FoldCase(entry[0]) == FoldCase(letter)) {
      // "/srv//dosbox/c" is the folder "/srv/dosbox/c": its paths are printed without the
      // doubled separator.
      std::string root = TrimBlanks(std::string_view(entry).substr(2));
      // Searching from the start after each erase also shrinks longer runs: "///" becomes "//",
      // then "/". A single trailing separator survives, which Join allows for.
      for (std::size_t at; (at = root.find("//")) != std::string::npos;) root.erase(at, 1);
      return root;
    }
  }
  return std::nullopt;
}

[[noreturn]] void ThrowUnmappedDrive(char letter, std::string_view path) {
  std::string drive(1, FoldCase(letter));
  throw ProgramError(kPathNotFound, "resolve", std::string(path),
                     "drive " + drive + ": is not mapped to a host directory; add " + drive +
                         "=/srv/dosbox/" + static_cast<char>(drive[0] - 'A' + 'a') +
                         " (its host folder) to " + kDrivesVariable);
}

// Runs of separators yield no empty components. A trailing separator leaves no trace here, so
// ResolveDosPath adds it back from the path itself.
std::vector<std::string_view> SplitComponents(std::string_view rest) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    if (i > start) parts.push_back(rest.substr(start, i - start));
  }
  return parts;
}

bool IsDotOrBlank(char c) { return c == '.' || c == ' '; }

void UseDosNames(std::vector<std::string_view>& parts) {
  for (std::string_view& part : parts) part = DosName(part);
}

// Inside a drive, "." and ".." work as DOS has them: never above the drive's root.
void ApplyDotsWithinDrive(std::vector<std::string_view>& parts) {
  // Works on the text alone, without the disk: ..\..\pcb\.\main\..\Download.txt leaves pcb and
  // Download.txt. A folder cancelled by ".." is never looked up, so it need not exist.
  std::vector<std::string_view> kept;
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  parts.swap(kept);
}

std::string Join(const std::string& dir, std::string_view name) {
  // An empty dir means the current folder; adding "/" here would turn a relative path into an
  // absolute one.
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The entry of dir whose name equals name but for case; nullopt when there is none (or dir
// itself is missing). Two such entries are an error: guessing could open the wrong file. A
// folder that cannot be opened or listed is that failure, naming the folder, never "no such
// name".
std::optional<std::string> FindIgnoringCase(const FileHost& files, const std::string& dir,
                                            std::string_view name, std::string_view path) {
  std::vector<std::string> names;
  try {
    names = Folder::Open(files, dir.empty() ? "." : dir).List();
  } catch (const ProgramError& error) {
    if (error.code() == kPathNotFound) return std::nullopt;
    throw;
  }
  std::optional<std::string> found;
  for (const std::string& entryName : names) {
    if (!SameIgnoringCase(entryName, name)) continue;
    // The scan goes on after the first match, since only the rest of the listing can reveal a
    // second one.
    if (found) {
      throw ProgramError(kPathFileAccessError, "resolve", std::string(path),
                         "the name " + std::string(name) + " is ambiguous in " +
                             (dir.empty() ? "." : dir) + ": both " + *found + " and " + entryName +
                             " exist");
    }
    found = entryName;
  }
  return found;
}

// Appends the components to resolved, each under the name it has on disk; from the first
// one that does not exist on, the names stay as written.
std::string LookUpComponents(const FileHost& files, std::string resolved,
                             const std::vector<std::string_view>& parts, std::string_view path) {
  // Turns false at the first missing component; after that the disk is not asked again and err
  // stays 0, so names are appended as written. With PCB on disk, Pcb\New\Sub becomes PCB/New/Sub.
  bool looking = true;
  for (std::string_view part : parts) {
    std::string exact = Join(resolved, part);
    struct stat info {};
    const int err = looking ? files.disk().Stat(kHere, exact, false, &info) : 0;
    if (err == 0) {
      resolved = std::move(exact);
      continue;
    }
    // A component that cannot be looked at (EIO, EACCES, ...) is that failure with its cause,
    // never a name that is not there: the path as written would be one the host never had.
    if (err != ENOENT && err != ENOTDIR) ThrowErrno(err, "stat", exact);
    std::optional<std::string> onDisk;
    // ENOTDIR means resolved is not a folder, so there is nothing to list and the name stays as
    // written.
    if (err == ENOENT) onDisk = FindIgnoringCase(files, resolved, part, path);
    if (onDisk) {
      resolved = Join(resolved, *onDisk);
    } else {
      looking = false;
      resolved = std::move(exact);
    }
  }
  return resolved;
}

}  // namespace

bool IsNativePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string ShownPath(std::string_view path, std::string_view host) {
  if (!IsNativePath(path)) return UpperCase(path);
  return std::string(host.empty() ? path : host);
}

std::string ResolveDosPath(const Host& host, std::string_view path) {
  return ResolveDosPath(host.env, host.files, path);
}

std::string ResolveDosPath(const Environment& env, const FileHost& files, std::string_view path) {
  // A DOS name ends at its first NUL.
  path = path.substr(0, path.find('\0'));
  // The later uses of path[0] and path.back() rely on this return.
  if (path.empty()) return {};
  std::string root;
  std::string_view rest = path;
  bool withinDrive = false;
  if (HasDrive(path)) {
    std::optional<std::string> mapped = DriveRoot(env, path[0]);
    // An empty root is refused like a missing one, because Join would make the result relative to
    // the current folder.
    if (!mapped || mapped->empty()) ThrowUnmappedDrive(path[0], path);
    root = *mapped;
    rest = path.substr(2);
    withinDrive = true;
  } else if (path[0] == '\\') {
    std::optional<std::string> mapped = DriveRoot(env, 'C');
    withinDrive = mapped && !mapped->empty();
    // Without a mapped C: the path starts at the host root, and any ".." is left for the host to
    // interpret.
    root = withinDrive ? *mapped : "/";
  } else if (path[0] == '/') {
    root = "/";
  }
  std::vector<std::string_view> parts = SplitComponents(rest);
  // Tests the first character, not the separators used: C:/Pcb and relative paths still follow DOS
  // naming.
  if (path[0] != '/') UseDosNames(parts);
  if (withinDrive) ApplyDotsWithinDrive(parts);
  std::string resolved = LookUpComponents(files, root, parts, path);
  if (!parts.empty() && IsSeparator(path.back())) resolved += '/';
  return resolved;
}

// The result is a view into component and lives no longer than its text. "DOWNLOAD . " shrinks
// from 11 characters to 8.
std::string_view DosName(std::string_view component) {
  std::size_t length = component.size();
  while (length > 0 && IsDotOrBlank(component[length - 1])) --length;
  return length == 0 ? component : component.substr(0, length);
}

std::string WithExtension(std::string_view path, std::string_view extension) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  // Trimming comes before the dot search, so DOWNLOAD.. has no dot left and gains an extension. It
  // applies to native paths as well.
  const std::string_view name = DosName(path.substr(nameStart));
  std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  std::string result(path.substr(0, nameStart));
  result.append(name.substr(0, dot)).append(".").append(extension);
  return result;
}

// The result may be an error text instead of a path, so it is for display and not for opening
// files.
std::string HostPathLookedAt(const Host& host, std::string_view path) {
  try {
    return ResolveDosPath(host, path);
  } catch (const ProgramError& error) {
    return error.what();
  }
}

std::string DosNameOfHostPath(const Environment& env, std::string_view hostPath) {
  std::string best;
  std::size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<std::string> root = DriveRoot(env, letter);
    if (!root || root->empty()) continue;
    std::string folder = *root;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Compares text with case and requires a separator after the folder: with C=/srv/c, /srv/cd/x
    // is outside, and so is /srv/c itself.
    const bool inside = hostPath.size() > folder.size() &&
                        hostPath.compare(0, folder.size(), folder) == 0 &&
                        (folder == "/" || hostPath[folder.size()] == '/');
    // With C=/srv/c and D=/srv/c/games, /srv/c/games/a.txt first gives C:\games\a.txt (length 6),
    // then D:\a.txt (length 12) replaces it. On equal lengths the later letter wins.
    if (!inside || folder.size() < bestLength) continue;
    // The root folder "/" is its own separator, so one character is skipped; skipping two would
    // lose the name's first letter.
    std::string rest(hostPath.substr(folder == "/" ? 1 : folder.size() + 1));
    for (char& c : rest) c = c == '/' ? '\\' : c;
    best = std::string(1, letter) + ":\\" + rest;
    bestLength = folder.size();
  }
  return best.empty() ? std::string(hostPath) : best;
}

// The root comes with doubled separators collapsed but may still end in one, so callers comparing
// folders must strip it as DosNameOfHostPath does.
std::optional<std::string> MappedDriveRoot(const Environment& env, char letter) {
  return DriveRoot(env, letter);
}

}  // namespace lorvant
