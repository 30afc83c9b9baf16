// What a purge knows of the log it scanned, kept beside the purged entries in the pending
// folder: which file it was (device and inode), how much of it the scan judged, and the
// CRC-32 of those bytes. A later run compares it with the log as it finds it: when the log is
// still that file and its first bytes are still those, it was never replaced (the run that
// purged it stopped, or the machine went down, before the new log's rename was on disk), so
// its purged entries are in it still and their pending copy is withdrawn rather than archived:
// the next purge takes them once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "system/file.h"
#include "system/folder.h"

namespace lorvant {

struct ScannedLog {
  std::string host;  // the log's host path, as the scan opened it
  FileIdentity identity;
  int64_t length = 0;  // bytes the scan judged
  uint32_t crc = 0;    // CRC-32 of those bytes
  bool operator==(const ScannedLog&) const = default;
};

// The record's text, and back; nullopt for a text that is not one (torn, or of another kind).
std::string ScannedLogText(const ScannedLog& log);
std::optional<ScannedLog> ParseScannedLog(const std::string& text);

// True when the file at log.host is still the one scanned and begins with the scanned bytes.
// A log that is missing is not that log (false); any other failure to read it throws
// ProgramError: whether the entries are still in it cannot be told then.
bool LogStillHoldsScannedPart(const FileHost& files, const ScannedLog& log);
// Whether the log held open on file (the one the scan read) still begins with the scanned
// bytes. Throws ProgramError when it cannot be read.
bool BeginsWithScannedPart(const UniqueFd& file, const ScannedLog& log);

}  // namespace lorvant
