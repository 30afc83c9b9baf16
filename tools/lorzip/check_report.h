// The report of what lorzip checked, for the program that ran it: when LORZIP_REPORT_FD names
// an open descriptor, a stored file is reported there as one line,
//
//   lorzip-checked 1 archive=DEV:INO:SIZE:MTIME_S.MTIME_NS entry=INDEX size=N crc=XXXXXXXX
//     source=DEV:INO name=NAME
//
// (all on one line, numbers in decimal but the CRC in hexadecimal): the archive file that
// was read back (now at ARCHIVE), the entry that was inflated and compared, byte for byte,
// with the file of that device and inode. lorpurge trusts it from its own lorzip alone, so
// as not to inflate the entry a second time.
#pragma once

#include <string>

#include "lorzip/store.h"
#include "system/disk.h"
#include "system/environment.h"

namespace lorzip {

std::string CheckReportLine(const StoreResult& result);

// Writes the line to the descriptor that LORZIP_REPORT_FD of env names, when it is set; a
// failure to write is ignored (the reader then finds no report and checks the archive
// itself).
void SendCheckReport(const StoreResult& result, const lorvant::Environment& env,
                     lorvant::Disk& disk);

}  // namespace lorzip
