// Installation directories for tests: the sample installation copied into a folder, and
// small file helpers that return strings.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "purge/program_context.h"
#include "support/board_fixture.h"
#include "support/host_files.h"

namespace lorvant::testing {

void MakeFolders(const std::string& path);

// The CR LF lines of a text file.
std::vector<std::string> FileLines(const std::string& path);

// Copies install/sample of the source tree into dir.
void CopySampleInstall(const std::string& dir);

// Runs body, which must come to an exit code (returned, or the code of the ending it threw);
// returns it (-1 and a test failure when it came to none).
template <typename F>
int ExitCode(F&& body) {
  const std::optional<int> code = ExitCodeOf(body);
  if (!code) ADD_FAILURE() << "the program did not end";
  return code.value_or(-1);
}

}  // namespace lorvant::testing
