// --syslog: a run leaves its record in the host's system log as well as in its account, so
// that a run from cron or a timer is on record when its mail is thrown away. The screen's
// backend is wrapped: everything reaches it as before, and the system log gets every line
// that tells of a failure, a refusal or a notice (once each) and the run's summary line (one
// per node of --all-nodes), in a terminal as well as headless.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "screen/backend.h"
#include "system/system_log.h"

namespace lorvant {

class SyslogBackend : public ScreenBackend {
 public:
  using Sink = std::function<void(LogPriority, std::string_view)>;

  // inner is not owned and outlives this; sink writes one line to the system log.
  SyslogBackend(ScreenBackend& inner, Sink sink) : inner_(inner), sink_(std::move(sink)) {}

  void Show(const Grid& grid, bool force) override { inner_.Show(grid, force); }
  bool UpdateDue() const override { return inner_.UpdateDue(); }
  bool Watched() const override { return inner_.Watched(); }
  std::optional<int> PollKey() override { return inner_.PollKey(); }
  PointerState PollMouse() override { return inner_.PollMouse(); }
  void Bell() override { inner_.Bell(); }
  void Report(std::string_view line) override;
  void Notice(std::string_view line) override;
  bool WriteToStandardError(std::string_view line) override;
  void SuspendForChild() override { inner_.SuspendForChild(); }
  void ResumeAfterChild() override { inner_.ResumeAfterChild(); }
  void Finish(const Grid& grid) override { inner_.Finish(grid); }
  void FinishPart(const Grid& grid, std::string_view summary) override;
  void Summary(std::string_view line) override;

  // The summary line as the system log gets it: without the account's "lorpurge: " (the
  // log's ident says it), at the priority its exit code calls for.
  void LogSummary(std::string_view line);
  // A failure or a refusal said before the screen exists (a refused option).
  void LogFailure(std::string_view line);

 private:
  ScreenBackend& inner_;
  Sink sink_;
  std::unordered_set<std::string> logged_;
  // Lines of LORVANT.ERR entries that a dry run writes to standard error instead: the
  // account's notices already carry what they say.
  std::unordered_set<std::string> errorLogLines_;
};

}  // namespace lorvant
