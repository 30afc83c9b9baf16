// The whole of lorzip but its main: the command line read, the file stored (store.h), what
// was done written to out and what failed to err, and the exit code returned.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "lorzip/parallel_deflate.h"
#include "system/environment.h"
#include "system/file_host.h"

namespace lorzip {

// args: the words after the program's name; env: the environment it runs in (LORZIP_THREADS,
// LORZIP_REPORT_FD). deflate: what deflates each block of the file (nullptr, as lorzip runs:
// libdeflate); a test in process may give its own. The files are reached through files, the
// run's (system/file_host.h).
int Run(const std::vector<std::string>& args, const lorvant::Environment& env,
        const lorvant::FileHost& files, std::FILE* out, std::FILE* err,
        BlockDeflate deflate = nullptr);

}  // namespace lorzip
