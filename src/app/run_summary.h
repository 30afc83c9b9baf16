// The last line of the headless account: one line of stable key=value fields that a mail
// subject, a log grep or awk can use to tell one run from another.
//
//   lorpurge: time=2026-12-21T10:00:00 command=/TextDays:30 dry_run=no
//   log=C:\PCB\MAIN\DOWNLOAD.TXT log_host=/srv/dosbox/c/PCB/MAIN/DOWNLOAD.TXT scanned=5
//   purged=2 kept=3 archive=C:\LOR\1221TXT.001 exit=10
//
// (one line). The fields always come in this order and are always there; a field the run
// never got to ("no log was named", "the scan did not end") reads "-". Values are written
// as logfmt writes them: bare, or in double quotes (with \" and \\) when they hold a blank,
// a quote, an "=" or nothing.
#pragma once

#include <string>
#include <string_view>

#include "purge/program_context.h"

namespace lorvant {

std::string SummaryLine(const ProgramContext& ctx, int exitCode);

// value as a logfmt value.
std::string SummaryValue(std::string_view value);

}  // namespace lorvant
