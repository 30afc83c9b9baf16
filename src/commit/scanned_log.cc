/*
 * Writes what a purge knows of its scanned log as a short text of key and value lines, and reads
 * it back. The text opens with a fixed heading and closes with "end"; the reader insists on both
 * and on six keys in between, whose order is free. Whatever does not fit gives nullopt, never a
 * partly filled record.
 */
#include "commit/scanned_log.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace lorvant {
namespace {

constexpr const char* kHeading = "lorpurge scanned log";

}  // namespace

std::string ScannedLogText(const ScannedLog& log) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08" PRIx32, log.scanned.crc);
  return std::string(kHeading) + "\n" + "log " + log.logPath + "\n" + "host " + log.host + "\n" +
         "device " + std::to_string(log.identity.device) + "\n" + "inode " +
         std::to_string(log.identity.inode) + "\n" + "length " +
         std::to_string(log.scanned.length) + "\n" + "crc32 " + crc + "\n" + "end\n";
}

std::optional<ScannedLog> ParseScannedLog(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeading) return std::nullopt;
  ScannedLog log;
  // One bit for each key: host 1, device 2, inode 4, length 8, crc32 16, log 32; together 63.
  int seen = 0;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    // Split at the first blank only, so a path with blanks in it stays whole.
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
    if (key == "log") {
      log.logPath = value;
      seen |= 32;
      continue;
    }
    if (key == "host") {
      log.host = value;
      seen |= 1;
      continue;
    }
    char* end = nullptr;
    const int base = key == "crc32" ? 16 : 10;
    const unsigned long long number = std::strtoull(value.c_str(), &end, base);
    // strtoull takes a minus sign and wraps the number round, so the sign is refused here.
    if (value.empty() || *end != '\0' || value[0] == '-') return std::nullopt;
    if (key == "device") {
      log.identity.device = number, seen |= 2;
    } else if (key == "inode") {
      log.identity.inode = number, seen |= 4;
    } else if (key == "length") {
      // A number too large for int64_t turns negative here and is refused at the end.
      log.scanned.length = static_cast<int64_t>(number), seen |= 8;
    } else if (key == "crc32") {
      if (number > 0xFFFFFFFFull) return std::nullopt;
      log.scanned.crc = static_cast<uint32_t>(number), seen |= 16;
    }
  }
  // A record cut short by a crash tells nothing; nor does one without the board's name.
  if (!ended || seen != 63 || log.logPath.empty() || log.scanned.length < 0) return std::nullopt;
  return log;
}

}  // namespace lorvant
