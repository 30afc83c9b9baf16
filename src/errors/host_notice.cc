#include "errors/host_notice.h"

#include <unistd.h>

#include <cstdio>

namespace lorvant {
namespace {

void WriteLine(const std::string& line) {
  std::fprintf(stderr, "lorpurge: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

void HostNotice(ErrorState& err, const std::string& line) {
  if (isatty(STDERR_FILENO)) {
    err.hostNotices.push_back(line);
  } else {
    WriteLine(line);
  }
}

void FlushHostNotices(ErrorState& err) {
  for (const std::string& line : err.hostNotices) WriteLine(line);
  err.hostNotices.clear();
}

}  // namespace lorvant
