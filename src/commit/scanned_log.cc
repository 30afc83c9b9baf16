#include "commit/scanned_log.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <vector>

#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr const char* kHeading = "lorpurge scanned log";
constexpr std::size_t kReadBlock = 1 << 20;

// The CRC-32 of the first length bytes of file; nullopt when it is shorter.
template <class Readable>
std::optional<uint32_t> CrcOfFirstBytes(const Readable& file, int64_t length) {
  std::vector<char> buffer(kReadBlock);
  uLong crc = crc32_z(0, nullptr, 0);
  for (int64_t at = 0; at < length;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<int64_t>(length - at, static_cast<int64_t>(kReadBlock)));
    const std::size_t got = file.ReadAt(at, buffer.data(), want);
    if (got == 0) return std::nullopt;
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), got);
    at += static_cast<int64_t>(got);
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace

std::string ScannedLogText(const ScannedLog& log) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08" PRIx32, log.crc);
  return std::string(kHeading) + "\n" + "host " + log.host + "\n" + "device " +
         std::to_string(log.identity.device) + "\n" + "inode " +
         std::to_string(log.identity.inode) + "\n" + "length " + std::to_string(log.length) + "\n" +
         "crc32 " + crc + "\n" + "end\n";
}

std::optional<ScannedLog> ParseScannedLog(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeading) return std::nullopt;
  ScannedLog log;
  int seen = 0;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
    char* end = nullptr;
    if (key == "host") {
      log.host = value;
      seen |= 1;
      continue;
    }
    const int base = key == "crc32" ? 16 : 10;
    const unsigned long long number = std::strtoull(value.c_str(), &end, base);
    if (value.empty() || *end != '\0') return std::nullopt;
    if (key == "device") {
      log.identity.device = number, seen |= 2;
    } else if (key == "inode") {
      log.identity.inode = number, seen |= 4;
    } else if (key == "length") {
      log.length = static_cast<int64_t>(number), seen |= 8;
    } else if (key == "crc32") {
      log.crc = static_cast<uint32_t>(number), seen |= 16;
    }
  }
  // A record cut short by a crash tells nothing.
  if (!ended || seen != 31 || log.host.empty() || log.length < 0) return std::nullopt;
  return log;
}

bool LogStillHoldsScannedPart(const FileHost& files, const ScannedLog& log) {
  File file;
  try {
    file = File::Open(files, log.host, OpenKind::kInput, Access::kRead);
  } catch (const ProgramError& error) {
    if (error.code() == kFileNotFound || error.code() == kPathNotFound) return false;
    throw;
  }
  if (!(file.Identity() == log.identity)) return false;
  const std::optional<uint32_t> crc = CrcOfFirstBytes(file, log.length);
  return crc && *crc == log.crc;
}

bool BeginsWithScannedPart(const UniqueFd& file, const ScannedLog& log) {
  const std::optional<uint32_t> crc = CrcOfFirstBytes(file, log.length);
  return crc && *crc == log.crc;
}

}  // namespace lorvant
