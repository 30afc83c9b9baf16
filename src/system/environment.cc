/*
 * Reads and edits a list of "NAME=value" strings, and rewrites the relative paths in two of the
 * variables. The rewriting splits a value at its semicolons, changes the fields that qualify and
 * joins the list again. It works on a copy of the environment; only the last step for the process
 * itself writes the two results back with setenv, so copies taken before that still hold the
 * relative paths.
 */
#include "system/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace lorvant {
namespace {

// True when entry is "name=...".
bool EntryNames(const std::string& entry, const std::string& name) {
  // The size test comes first so that the index is valid. The "=" must follow the name at once:
  // for LORVANT, "LORVANTX=no" has an X at index 7 and is refused.
  return entry.size() > name.size() && entry[name.size()] == '=' &&
         entry.compare(0, name.size(), name) == 0;
}

// Empty fields are kept, so "a;;b" gives three parts and "" gives one empty part. Join can then
// rebuild the text exactly where nothing was changed.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, char separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// folder + "/" + path, without "." components; path unchanged when it is absolute already.
std::string FromFolder(const std::string& folder, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::string joined = folder;
  if (joined.empty() || joined.back() != '/') joined += '/';
  std::string_view rest = path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest == ".") rest = {};
  joined += rest;
  // Drops the separator added above when nothing followed it: "." in /home/sysop gives
  // "/home/sysop". A slash written in path itself stays, and a lone "/" is never emptied.
  if (joined.size() > 1 && joined.back() == '/' && path.back() != '/') joined.pop_back();
  return joined;
}

bool IsNoShareField(const std::string& field) {
  return field.size() == 2 && (field[0] == 'N' || field[0] == 'n') &&
         (field[1] == 'S' || field[1] == 's');
}

}  // namespace

Environment WithAbsolutePaths(Environment env, const std::string& folder) {
  if (const auto lorvant = env.Get("LORVANT")) {
    std::vector<std::string> fields = Split(*lorvant, ';');
    for (std::string& field : fields) {
      const std::string name = Trimmed(field);
      // A skipped field goes back with its blanks, while a field that reaches FromFolder is stored
      // trimmed, even if it was absolute already.
      if (name.empty() || IsNoShareField(name) || name.find(":\\") != std::string::npos) continue;
      field = FromFolder(folder, name);
    }
    env.Set("LORVANT", Join(fields, ';'));
  }
  if (const auto drives = env.Get("LORVANT_DRIVES")) {
    std::vector<std::string> entries = Split(*drives, ';');
    for (std::string& entry : entries) {
      const std::size_t equals = entry.find('=');
      if (equals == std::string::npos) continue;
      const std::string root = Trimmed(entry.substr(equals + 1));
      if (root.empty()) continue;
      // The text up to "=" is kept as written and only the root is trimmed: "C= c" becomes
      // "C=/home/sysop/c".
      entry = entry.substr(0, equals + 1) + FromFolder(folder, root);
    }
    env.Set("LORVANT_DRIVES", Join(entries, ';'));
  }
  return env;
}

void MakeProcessPathsAbsolute() {
  std::string folder(4096, '\0');
  // Without a current folder there is nothing to build on, so the process environment stays as it
  // was.
  if (::getcwd(folder.data(), folder.size()) == nullptr) return;
  folder.resize(folder.find('\0'));
  const Environment env = WithAbsolutePaths(Environment::FromProcess(), folder);
  for (const char* name : {"LORVANT", "LORVANT_DRIVES"}) {
    if (const auto value = env.Get(name)) ::setenv(name, value->c_str(), 1);
  }
}

Environment Environment::FromProcess() {
  std::vector<std::string> entries;
  // environ itself can be null, for example after clearenv.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return Environment(std::move(entries));
}

std::string Environment::Entry(std::size_t n) const {
  // Zero is refused before the subtraction, which would wrap around in an unsigned type.
  if (n == 0 || n > entries_.size()) return {};
  return entries_[n - 1];
}

std::optional<std::string> Environment::Get(const std::string& name) const {
  // If a name occurs twice, the first entry is the one read, and Set changes that same one.
  for (const auto& entry : entries_) {
    if (EntryNames(entry, name)) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

void Environment::Set(const std::string& name, const std::string& value) {
  for (auto& entry : entries_) {
    if (EntryNames(entry, name)) {
      // Replaced in place so that the numbers Entry counts by do not shift; a new name goes to the
      // end.
      entry = name + "=" + value;
      return;
    }
  }
  entries_.push_back(name + "=" + value);
}

}  // namespace lorvant
