// The process environment as the program sees it: entries in order ("NAME=value"), walked
// one by one, and single variables read by name. Tests build their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lorvant {

class Environment {
 public:
  Environment() = default;
  explicit Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {}
  static Environment FromProcess();  // a copy of environ at the time of the call

  // Entry n counting from 1; empty past the last one.
  std::string Entry(std::size_t n) const;
  const std::vector<std::string>& Entries() const { return entries_; }
  // The value of NAME (compared exactly), if the variable is set.
  std::optional<std::string> Get(const std::string& name) const;
  void Set(const std::string& name, const std::string& value);

 private:
  std::vector<std::string> entries_;
};

// LORVANT and LORVANT_DRIVES with their relative paths made absolute from folder (the
// current folder at start-up), so that a run names and finds the same folders from wherever
// it later works: a LORVANT field that is neither NS, a DOS path (":\") nor an absolute path
// ("lorvant" becomes "/home/sysop/lorvant"), and a LORVANT_DRIVES root that is not absolute
// ("C=dosbox/c" becomes "C=/home/sysop/dosbox/c"). Other variables are left as they are.
Environment WithAbsolutePaths(Environment env, const std::string& folder);

// The same for the process's own environment, from its current folder; the programs call it
// first thing, so that every later look at the environment sees absolute paths.
void MakeProcessPathsAbsolute();

}  // namespace lorvant
