/*
 * Maps each priority to a syslog level and sends the line; opened_ makes a repeated Open() do
 * nothing and has the destructor close only what was opened.
 */
#include "system/system_log.h"

#include <syslog.h>

#include <string>

namespace lorvant {
namespace {

int SyslogPriority(LogPriority priority) {
  switch (priority) {
    case LogPriority::kInfo:
      return LOG_INFO;
    case LogPriority::kWarning:
      return LOG_WARNING;
    case LogPriority::kError:
      return LOG_ERR;
  }
  // Reached only by a value outside the enumerators.
  return LOG_ERR;
}

}  // namespace

SystemLog::~SystemLog() {
  if (opened_) closelog();
}

void SystemLog::Open() {
  if (opened_) return;
  // LOG_NDELAY: the socket is connected now, not at the first line.
  openlog("lorpurge", LOG_PID | LOG_NDELAY, LOG_DAEMON);
  opened_ = true;
}

void SystemLog::Write(LogPriority priority, std::string_view line) {
  Open();
  // %s needs a terminating NUL, which a string_view need not have.
  const std::string text(line);
  // The fixed format keeps a % in the line from being read as a conversion.
  syslog(SyslogPriority(priority), "%s", text.c_str());
}

}  // namespace lorvant
