/*
 * Builds archive names from a date and a kind by probing numbers through a callback, and
 * recognises such names by their shape alone, without touching the disk.
 */
#include "archive/archive_name.h"

namespace lorvant {

namespace {
constexpr int kLastSequence = 998;
}  // namespace

std::string ArchiveSequenceText(int n) {
  if (n == 1) return "001";
  std::string text = "00" + std::to_string(n);
  return text.substr(text.size() - 3);
}

std::string ChooseArchiveName(const std::string& homeDir, const std::string& dateText,
                              const std::string& kind,
                              const std::function<bool(const std::string&)>& exists) {
  std::string stem = homeDir + dateText.substr(0, 2) + dateText.substr(3, 2) + kind;
  // Declared outside the loop so that, when no number is free, the last name tried (998) is still
  // there to return.
  std::string candidate;
  for (int n = 1; n <= kLastSequence; ++n) {
    candidate = stem + ArchiveSequenceText(n);
    if (!exists(candidate)) break;
  }
  return candidate;
}

bool IsArchiveName(std::string_view name, std::string* kind) {
  // Indexes name without a bounds check, so the length test has to stand first in the condition
  // below.
  auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
  };
  if (name.size() != 11 || name[7] != '.' || !digits(0, 4) || !digits(8, 3)) return false;
  std::string middle(name.substr(4, 3));
  for (char& c : middle) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (middle != "TXT" && middle != "LOG") return false;
  if (kind != nullptr) *kind = middle + ".";
  return true;
}

}  // namespace lorvant
