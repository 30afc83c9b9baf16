#include "install/home_dir.h"

#include <string>
#include <vector>

#include "errors/quiet_file_ops.h"
#include "system/field_split.h"
#include "system/trim.h"

namespace lorvant {
namespace {

constexpr std::size_t kLorvantFields = 3;
constexpr std::size_t kPathFields = 25;

// The value of an environment entry whose name, upper-cased, is name ("LORVANT"); the entry
// is taken as it stands, so that each such entry is read with its own value.
bool EntryValue(const std::string& entry, std::string_view name, std::string& value) {
  const std::size_t prefix = name.size() + 1;
  if (entry.size() < prefix || UpperCase(entry.substr(0, prefix)) != std::string(name) + "=") {
    return false;
  }
  value = entry.substr(prefix);
  return true;
}

// Split, upper-cased and trimmed fields of an environment value.
std::vector<std::string> ValueFields(const std::string& value, std::string_view delimiters,
                                     std::size_t count) {
  std::vector<std::string> fields(count);
  SplitFields(value, delimiters, fields);
  for (std::string& field : fields) field = TrimBlanks(UpperCase(field));
  return fields;
}

// A drive-qualified DOS path (C:\LORVANT) or an absolute native one (/srv/lorvant).
bool NamesDirectory(const std::string& field) {
  return field.find(":\\") != std::string::npos || (!field.empty() && field.front() == '/');
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The folder with one separator at its end; doubled ones ("/srv/lorvant//", "C:\LOR\\")
// name the same folder, and the paths built on it are printed with one.
std::string WithSeparator(const std::string& dir) {
  std::string out;
  for (char c : dir) {
    if (IsPathSeparator(c) && !out.empty() && IsPathSeparator(out.back())) continue;
    out += c;
  }
  if (IsPathSeparator(out.back())) return out;
  return out + (out.front() == '/' ? '/' : '\\');
}

void ReadLorvantVariable(ProgramContext& ctx) {
  InstallState& install = ctx.install;
  for (const std::string& entry : ctx.env.Entries()) {
    std::string value;
    if (!EntryValue(entry, "LORVANT", value)) continue;
    const std::vector<std::string> fields = ValueFields(value, ";", kLorvantFields);
    for (const std::string& field : fields) {
      if (field == "NS") {
        install.SkipShareCheck = true;
        break;
      }
    }
    for (const std::string& field : fields) {
      if (NamesDirectory(field)) {
        install.HomeDir = WithSeparator(field);
        install.HomeFoundBy = 1;
        break;
      }
    }
  }
}

// A directory holds the installation when the program (lorpurge, or Lorvant.exe in a DOS
// tree) and its text resource file are both there.
bool HoldsInstallation(const Host& host, const std::string& dir) {
  const bool program = FileExists(host, dir + "lorpurge") || FileExists(host, dir + "Lorvant.exe");
  return program && FileExists(host, dir + "Lorvant.dat");
}

void SearchPath(ProgramContext& ctx) {
  for (const std::string& entry : ctx.env.Entries()) {
    std::string value;
    if (!EntryValue(entry, "PATH", value)) continue;
    // The host's PATH separator; the drive letters of DOS paths would not survive it, but
    // a Linux PATH holds native directories only.
    for (const std::string& field : ValueFields(value, ":", kPathFields)) {
      if (field.empty()) continue;
      const std::string candidate = WithSeparator(field);
      if (HoldsInstallation(ctx, candidate)) {
        ctx.install.HomeDir = candidate;
        ctx.install.HomeFoundBy = 2;
        return;
      }
    }
  }
}

}  // namespace

void FindHomeDir(ProgramContext& ctx) {
  ctx.install.SkipShareCheck = false;
  ReadLorvantVariable(ctx);
  if (TrimBlanks(ctx.install.HomeDir).empty()) SearchPath(ctx);
  if (ctx.install.HomeFoundBy == 0) ctx.install.HomeDir.clear();
}

}  // namespace lorvant
