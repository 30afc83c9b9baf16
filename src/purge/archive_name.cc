/*
 * Names an archive by home directory, date digits, kind and a three-digit sequence, counting up
 * from 001 until the caller's exists test finds a name free.
 */
#include "purge/archive_name.h"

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
  // Characters 2 and 5 of the date are skipped as separators: 12-01-26 gives 1201.
  std::string stem = homeDir + dateText.substr(0, 2) + dateText.substr(3, 2) + kind;
  std::string candidate;
  for (int n = 1; n <= kLastSequence; ++n) {
    candidate = stem + ArchiveSequenceText(n);
    if (!exists(candidate)) break;
  }
  return candidate;
}

}  // namespace lorvant
