/*
 * Reads and writes files whole in binary mode, so CR LF pairs and CP437 bytes pass unchanged, and
 * counts descriptors through Linux's /proc.
 */
#include "support/host_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lorvant::testing {

namespace fs = std::filesystem;

void WriteHostFile(const std::string& hostPath, std::string_view bytes) {
  const fs::path parent = fs::path(hostPath).parent_path();
  // A bare name such as "a.txt" has an empty parent, so there is no folder to create.
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + hostPath);
}

std::string ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool HostFileExists(const std::string& hostPath) {
  std::error_code ec;
  // With ec passed, a failed lookup gives false instead of throwing.
  return fs::is_regular_file(hostPath, ec);
}

int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    // The iteration's own descriptor on the folder is counted too, in every call alike, so compare
    // two counts.
    ++count;
  }
  return count;
}

}  // namespace lorvant::testing
