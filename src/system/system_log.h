// The host's system log (syslog(3)): where a run from cron or a timer leaves a record of
// itself that outlives its mail. Lines go out as the ident "lorpurge" of facility daemon,
// with the process id.
#pragma once

#include <string_view>

namespace lorvant {

enum class LogPriority { kInfo, kWarning, kError };

// Opens the connection on the first line and closes it when the object goes; one at a time
// per process, since openlog's ident is process-wide.
class SystemLog {
 public:
  SystemLog() = default;
  ~SystemLog();
  SystemLog(const SystemLog&) = delete;
  SystemLog& operator=(const SystemLog&) = delete;

  // Connects to the log now (a run opens it before its first file, so that the connection
  // is made with the run's own rights); Write() does it otherwise.
  void Open();
  void Write(LogPriority priority, std::string_view line);

 private:
  bool opened_ = false;
};

}  // namespace lorvant
