// The outside archiver: PKZIP when the host has one on PATH, otherwise the lorzip installed
// beside lorpurge. It runs by argument vector (no shell ever sees a path), and what it wrote
// is checked by opening the archive again.
#pragma once

#include <string>
#include <vector>

#include "system/context.h"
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
bool ArchiveHoldsCopy(const std::string& archiveHost, const std::string& entryName,
                      const std::string& expectedHost);

// Whether an entry named stored is entryName or a variant of it: the same base name (after
// the last "/" or "\"), case ignored, or the base name with "~N" before its extension (as
// lorzip numbers a second entry of a name: DOWNLOAD.OLD, DOWNLOAD~2.OLD).
bool IsEntryNameVariant(const std::string& stored, const std::string& entryName);

}  // namespace lorvant
