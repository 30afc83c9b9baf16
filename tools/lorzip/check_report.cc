/*
 * Turns the outcome of a store into one line of text and hands it to whatever process started
 * lorzip. SendCheckReport first vets the descriptor number found in the environment and returns
 * without a word if it is unset or unusable; only then does it have CheckReportLine build the
 * line.
 */
#include "lorzip/check_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "system/folder.h"

namespace lorzip {

std::string CheckReportLine(const StoreResult& result) {
  char fields[512];
  std::snprintf(
      fields, sizeof fields,
      "lorzip-checked 1 archive=%ju:%ju:%jd:%jd.%09ld entry=%" PRId64 " size=%" PRIu64
      " crc=%08" PRIx32 " source=%ju:%ju name=",
      static_cast<uintmax_t>(result.archive.st_dev), static_cast<uintmax_t>(result.archive.st_ino),
      static_cast<intmax_t>(result.archive.st_size),
      static_cast<intmax_t>(result.archive.st_mtim.tv_sec),
      static_cast<long>(result.archive.st_mtim.tv_nsec), result.index, result.size, result.crc,
      static_cast<uintmax_t>(result.source.st_dev), static_cast<uintmax_t>(result.source.st_ino));
  // The name is appended outside the fixed buffer, so a long one is not cut short there.
  return fields + result.entryName + "\n";
}

void SendCheckReport(const StoreResult& result, const lorvant::Environment& env,
                     lorvant::Disk& disk) {
  const std::optional<std::string> setting = env.Get("LORZIP_REPORT_FD");
  // strtol would skip leading blanks and take a sign, so " 5" and "+5" are refused here; "5x" is
  // refused by the end check below.
  if (!setting || setting->empty() || (*setting)[0] < '0' || (*setting)[0] > '9') return;
  char* end = nullptr;
  long fd = std::strtol(setting->c_str(), &end, 10);
  if (*end != '\0' || fd < 3 || fd > 1 << 20) return;  // never our own standard streams
  const std::string line = CheckReportLine(result);
  // The descriptor is the program's that ran lorzip: written to, never closed.
  lorvant::UniqueFd report(static_cast<int>(fd), "LORZIP_REPORT_FD", &disk);
  try {
    report.WriteAll(line);
  } catch (const lorvant::ProgramError&) {
    // no report: the reader checks the archive itself
  }
  report.Release();
}

}  // namespace lorzip
