// The whole of lorzip but its main: the command line read, the file stored (store.h), what
// was done written to out and what failed to err, and the exit code returned.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "parallel_deflate.h"

namespace lorzip {

// args: the words after the program's name. deflate: what deflates each block of the file
// (nullptr, as lorzip runs: libdeflate); a test in process may give its own.
int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
        BlockDeflate deflate = nullptr);

}  // namespace lorzip
