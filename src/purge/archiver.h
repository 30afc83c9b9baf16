// The outside archiver: PKZIP when the host has one on PATH, otherwise the lorzip installed
// beside lorpurge. It runs by argument vector (no shell ever sees a path), and what it wrote
// is checked by opening the archive again.
#pragma once

#include <string>
#include <vector>

#include "system/context.h"
#include "system/process.h"

namespace lorvant {

// The archiver's argument vector for "-ex -m ARCHIVE FILE" (host paths).
std::vector<std::string> ArchiverCommand(const ProgramContext& ctx, const std::string& archiveHost,
                                         const std::string& fileHost);

// True when the ZIP archive at archiveHost holds an entry whose bytes equal those of the
// host file expectedHost (its name is then entryName or a distinct variant of it).
bool ArchiveHoldsCopy(const std::string& archiveHost, const std::string& entryName,
                      const std::string& expectedHost);

}  // namespace lorvant
