// What a purge knows of the log it scanned, kept beside the purged entries in the pending
// folder (record SCANNED): the log as the board names it, the witness of the part the scan
// judged (its length and the CRC-32 of all of its bytes), and, as hints only, the host path,
// device and inode it had. A later run finds the log again by the board's name for it, as a
// purge finds it, and knows it by its content: a log that still begins with the scanned part
// was never replaced (the run that purged it stopped, or the machine went down, before the
// new log's rename was on disk), so the purged entries are in it still. Device, inode and host
// path change when a file system comes back under another device number or a board is
// restored into another folder: they decide nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commit/durable_record.h"
#include "system/file.h"
#include "system/folder.h"

namespace lorvant {

struct ScannedLog {
  std::string logPath;     // the log as the board names it (C:\PCB\MAIN\DOWNLOAD.TXT)
  std::string host;        // hint: the log's host path, as the scan opened it
  FileIdentity identity;   // hint: the file it was then
  ContentWitness scanned;  // the part the scan judged
  bool operator==(const ScannedLog&) const = default;
};

// The record's text, and back; nullopt for a text that is not one (torn, of another kind, or
// of an older version that did not name the log as the board does).
std::string ScannedLogText(const ScannedLog& log);
std::optional<ScannedLog> ParseScannedLog(const std::string& text);

}  // namespace lorvant
