/*
 * Formats the outcome of a store as one text line and writes it to the descriptor whose number
 * stands in LORZIP_REPORT_FD; without a usable number there it does nothing.
 */
#include "check_report.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "disk.h"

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
  // The name is added outside the fixed buffer, so a long one is never cut.
  return fields + result.entryName + "\n";
}

void SendCheckReport(const StoreResult& result) {
  const char* value = std::getenv("LORZIP_REPORT_FD");
  // strtol would take leading blanks or a sign, so the first character must be a digit.
  if (value == nullptr || *value < '0' || *value > '9') return;
  char* end = nullptr;
  long fd = std::strtol(value, &end, 10);
  if (*end != '\0' || fd < 3 || fd > 1 << 20) return;  // never our own standard streams
  (void)WriteAll(static_cast<int>(fd), CheckReportLine(result));
}

}  // namespace lorzip
