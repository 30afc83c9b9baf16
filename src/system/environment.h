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

}  // namespace lorvant
