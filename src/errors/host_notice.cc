/*
 * Offers a line to the screen backend first; if that does not take it, queues it while standard
 * error is a terminal and otherwise prints it at once.
 */
#include "errors/host_notice.h"

#include <unistd.h>

#include <cstdio>

#include "screen/screen.h"

namespace lorvant {
namespace {

void WriteLine(const std::string& line) {
  std::fprintf(stderr, "lorpurge: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

void HostNotice(ProgramContext& ctx, const std::string& line) {
  if (ctx.screen != nullptr && ctx.screen->backend != nullptr &&
      ctx.screen->backend->WriteToStandardError(line)) {
    return;
  }
  if (isatty(STDERR_FILENO)) {
    ctx.hostNotices.push_back(line);
  } else {
    WriteLine(line);
  }
}

void FlushHostNotices(ProgramContext& ctx) {
  for (const std::string& line : ctx.hostNotices) WriteLine(line);
  // Emptied so that a second flush does not repeat the lines.
  ctx.hostNotices.clear();
}

}  // namespace lorvant
