#include "system/environment.h"

#include <unistd.h>

namespace lorvant {
namespace {

// True when entry is "name=...".
bool EntryNames(const std::string& entry, const std::string& name) {
  return entry.size() > name.size() && entry[name.size()] == '=' &&
         entry.compare(0, name.size(), name) == 0;
}

}  // namespace

Environment Environment::FromProcess() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return Environment(std::move(entries));
}

std::string Environment::Entry(std::size_t n) const {
  if (n == 0 || n > entries_.size()) return {};
  return entries_[n - 1];
}

std::optional<std::string> Environment::Get(const std::string& name) const {
  for (const auto& entry : entries_) {
    if (EntryNames(entry, name)) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

void Environment::Set(const std::string& name, const std::string& value) {
  for (auto& entry : entries_) {
    if (EntryNames(entry, name)) {
      entry = name + "=" + value;
      return;
    }
  }
  entries_.push_back(name + "=" + value);
}

}  // namespace lorvant
