// Installation directories for tests: the sample installation copied into a folder, and
// small file helpers that return strings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "purge/program_context.h"
#include "support/host_files.h"

namespace lorvant::testing {

void MakeDirs(const std::string& path);

// The CR LF lines of a text file.
std::vector<std::string> FileLines(const std::string& path);

// Copies install/sample of the source tree into dir.
void CopySampleInstall(const std::string& dir);

// Runs body, which must end the program; returns the exit code (-1 and a test failure when
// it returned instead).
int ExitCode(const std::function<void()>& body);

}  // namespace lorvant::testing
