// The outside archiver: PKZIP when the host has one on PATH, otherwise the lorzip installed
// beside lorpurge. It runs by argument vector (no shell ever sees a path), and what it wrote
// is checked by opening the archive again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "purge/program_context.h"
#include "system/process.h"

namespace lorvant {

// The archiver's argument vector for "-ex -m ARCHIVE FILE" (host paths), with PATH taken from
// ctx.env and lorzip looked for beside ctx.programPath.
std::vector<std::string> ArchiverCommand(const ProgramContext& ctx, const std::string& archiveHost,
                                         const std::string& fileHost);

// The same from the parts of the context it uses. The archiver is the first "PKZIP" or
// "pkzip" (exactly these two spellings, tried in that order in each folder) on pathValue;
// without one, the lorzip in the folder of programPath (the lorzip on pathValue when
// programPath names no folder; an empty argv[0], which RunChild reports as a failed start,
// when there is none at all: a bare name would be run from the current directory). A path
// that begins with "-" is passed as "./-...", so that the archiver cannot take it for a
// switch.
std::vector<std::string> ArchiverCommand(const std::string& pathValue,
                                         const std::string& programPath,
                                         const std::string& archiveHost,
                                         const std::string& fileHost);

// True when the ZIP archive at archiveHost holds an entry whose bytes equal those of the
// host file expectedHost (its name is then entryName or a distinct variant of it). Entries so
// named are compared first, then any other entry of the same size, since what counts is that
// the bytes are stored. Every byte is inflated and compared (libzip checks the CRC as well).
// False on any error: a missing, truncated or damaged archive, an unreadable file.
bool ArchiveHoldsCopy(const FileHost& files, const std::string& archiveHost,
                      const std::string& entryName, const std::string& expectedHost);

// What our own lorzip reports it checked after writing an archive (one line on the
// descriptor named by LORZIP_REPORT_FD; tools/lorzip/check_report.h has its form).
struct LorzipCheckReport {
  uint64_t archiveDev = 0, archiveIno = 0;
  int64_t archiveSize = 0, archiveMtimeSec = 0, archiveMtimeNsec = 0;
  int64_t entryIndex = -1;
  uint64_t size = 0;
  uint32_t crc = 0;
  uint64_t sourceDev = 0, sourceIno = 0;
  std::string entryName;
};

// The report in text, which must be exactly one such line; nothing otherwise.
std::optional<LorzipCheckReport> ParseLorzipCheckReport(const std::string& text);

// True when the report speaks for the archive at archiveHost as it is now (the same file:
// device, inode, size and modification time) and for the file expectedHost (the same inode
// and size: the very bytes lorzip compared), and the archive's directory, opened again,
// lists the reported entry under entryName or a variant of it with that size and CRC. The
// entry is not inflated again: lorzip did that before it renamed the archive into place.
bool LorzipCheckVouches(const FileHost& files, const LorzipCheckReport& report,
                        const std::string& archiveHost, const std::string& entryName,
                        const std::string& expectedHost);

// Whether the archive holds the bytes of expectedHost: reportText (what our own lorzip
// reported, "" from any other archiver) vouches for it, or else ArchiveHoldsCopy finds them.
bool ArchiveHoldsFile(const FileHost& files, const std::string& reportText,
                      const std::string& archiveHost, const std::string& entryName,
                      const std::string& expectedHost);

// The lorzip that ArchiverCommand names when the host has no PKZIP ("" when there is none).
std::string OwnLorzip(const ProgramContext& ctx);

// Whether an entry named stored is entryName or a variant of it: the same base name (after
// the last "/" or "\"), case ignored, or the base name with "~N" before its extension (as
// lorzip numbers a second entry of a name: DOWNLOAD.OLD, DOWNLOAD~2.OLD).
bool IsEntryNameVariant(const std::string& stored, const std::string& entryName);

}  // namespace lorvant
