// ResolveDosPath in a small tree of its own mapped as drives C: and D: (with names that exist
// in two cases, which must be refused, not guessed). On arbitrary strings: no crash, no
// undefined behaviour, only ProgramError as a failure, and a path on a mapped drive, or rooted
// without a drive, never leads out of the drive's folder. On DOS paths of the tree's own files
// written in any case, with either separator, doubled separators, "." and ".." (also above
// the root, where DOS stays at the root): the file's host path, or error 75 where the name
// is ambiguous.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "system/dos_path.h"
#include "system/environment.h"
#include "system/program_error.h"

using lorvant::fuzz::Check;
namespace fs = std::filesystem;

namespace {

// Made in TMPDIR (fuzz/run.sh gives each target its own and removes it afterwards: libFuzzer
// ends without running destructors).
class Tree {
 public:
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "lorvant-fuzz-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    root_ = pattern;
    for (const char* dir :
         {"C/PCB/MAIN", "C/LOR/PENDING/00000001.TXT", "C/Twice", "C/TWICE", "D/Files"}) {
      fs::create_directories(root_ + "/" + dir);
    }
    for (const char* file : {"C/PCB/PCBOARD.DAT", "C/PCB/MAIN/DOWNLOAD.TXT", "C/PCB/MAIN/CALLER1",
                             "C/LOR/Lorvant.dat", "D/Files/a.zip", "D/Files/A.ZIP"}) {
      std::ofstream(root_ + "/" + file) << "x";
    }
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Drive(char letter) const { return root_ + "/" + letter; }

 private:
  std::string root_;
};

struct Known {
  const char* path;   // from the drive's folder, as on disk
  const char* other;  // the same name in another case, also on disk, or nullptr
};
constexpr Known kKnown[] = {
    {"C/PCB/MAIN/DOWNLOAD.TXT", nullptr},    {"C/PCB/MAIN/CALLER1", nullptr},
    {"C/PCB/PCBOARD.DAT", nullptr},          {"C/LOR/Lorvant.dat", nullptr},
    {"C/LOR/PENDING/00000001.TXT", nullptr}, {"C/Twice", "C/TWICE"},
    {"D/Files/a.zip", "D/Files/A.ZIP"},
};

char Flip(char c, bool flip) {
  if (!flip) return c;
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

std::string Separators(FuzzedDataProvider& input) {
  std::string text;
  for (int n = input.ConsumeIntegralInRange(1, 2); n > 0; --n)
    text += input.ConsumeBool() ? '\\' : '/';
  return text;
}

// Before a component: nothing, ".", a detour through a folder and "..", or at the start
// ".." above the root, where DOS stays.
std::string Detour(FuzzedDataProvider& input, bool atRoot) {
  switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return Separators(input) + ".";
    case 1:
      if (atRoot) return Separators(input) + "..";
      [[fallthrough]];
    case 2:
      return Separators(input) + "NOWHERE" + Separators(input) + "..";
    default:
      return "";
  }
}

// After a component: nothing, or trailing dots and blanks, which DOS drops from a name.
std::string TrailingDots(FuzzedDataProvider& input) {
  constexpr const char* kTails[] = {"", "", "", ".", "..", " ", ". ", " ."};
  return kTails[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kTails) - 1)];
}

// One of the tree's files as a DOS path in a case of the input's choosing; written gets the
// components as they were written ("C/PCb/MAIN/...").
std::string DosPathOf(FuzzedDataProvider& input, const Known& known, std::string& written) {
  std::string_view rest = known.path;
  std::string dos = std::string(1, rest[0]) + ":";
  written = rest.substr(0, 1);
  for (std::size_t at = 2; at <= rest.size();) {
    const std::size_t end = std::min(rest.find('/', at), rest.size());
    dos += Detour(input, at == 2) + Separators(input);
    written += '/';
    for (std::size_t i = at; i < end; ++i) written += Flip(rest[i], input.ConsumeBool());
    dos += written.substr(written.size() - (end - at)) + TrailingDots(input);
    at = end + 1;
  }
  return dos;
}

// Written exactly as one of the names on disk, a name resolves to it; in any other case to
// the one name there is, and is refused where there are two.
void CheckKnownFile(const Tree& tree, const lorvant::Environment& env, FuzzedDataProvider& input) {
  const Known& known = kKnown[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kKnown) - 1)];
  std::string written;
  const std::string dos = DosPathOf(input, known, written);
  // The two names differ in the last component only; the folders above are unique.
  auto last = [](std::string_view path) { return path.substr(path.rfind('/') + 1); };
  const bool twoNames = known.other != nullptr;
  const bool asOther = twoNames && last(written) == last(known.other);
  const bool exact = last(written) == last(known.path) || asOther;
  const char* expected = asOther ? known.other : known.path;
  const std::string host = tree.Drive(expected[0]) + std::string(expected).substr(1);
  try {
    const std::string resolved = lorvant::ResolveDosPath(env, dos);
    Check(!twoNames || exact, "an ambiguous name is refused unless written exactly");
    Check(resolved == host, "a file of the tree resolves to its host path");
  } catch (const lorvant::ProgramError& error) {
    Check(twoNames && !exact && error.code() == 75, "only an ambiguous name fails");
  }
}

bool Within(const std::string& resolved, const std::string& root) {
  return resolved == root || resolved.starts_with(root + "/");
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Tree tree;
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    CheckKnownFile(
        tree,
        lorvant::Environment({"LORVANT_DRIVES=C=" + tree.Drive('C') + ";d=" + tree.Drive('D')}),
        input);
    return 0;
  }
  // More mappings after the tree's own, which come first and so win.
  const std::string more = input.ConsumeRandomLengthString(40);
  const std::string path = input.ConsumeRemainingBytesAsString();
  lorvant::Environment env(
      {"LORVANT_DRIVES=C=" + tree.Drive('C') + ";d=" + tree.Drive('D') + ";" + more});
  std::string resolved;
  try {
    resolved = lorvant::ResolveDosPath(env, path);
  } catch (const lorvant::ProgramError& error) {
    Check(error.code() == 75 || error.code() == 76, "an ambiguous name or an unmapped drive");
    return 0;
  }
  const std::string dos = path.substr(0, path.find('\0'));
  if (dos.size() >= 2 && dos[1] == ':' && (Upper(dos[0]) == 'C' || Upper(dos[0]) == 'D')) {
    Check(Within(resolved, tree.Drive(Upper(dos[0]))), "a path on a drive stays on it");
  } else if (!dos.empty() && dos[0] == '\\') {
    Check(Within(resolved, tree.Drive('C')), "a rooted path stays on drive C:");
  }
  return 0;
}
