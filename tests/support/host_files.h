// Small helpers for tests that read and write host files whole and return strings.
#pragma once

#include <string>
#include <string_view>

namespace lorvant::testing {

// Creates the folders above hostPath; throws when the file cannot be written.
void WriteHostFile(const std::string& hostPath, std::string_view bytes);
// The file's bytes; "" when it is missing or cannot be read.
std::string ReadHostFile(const std::string& hostPath);
// True for a regular file.
bool HostFileExists(const std::string& hostPath);
// The number of descriptors this process holds open (for tests that nothing is left open).
int OpenDescriptors();

}  // namespace lorvant::testing
