/*
 * Forwards screen calls to the inner backend and copies failures and summaries to the sink. Report
 * only remembers the text of error-log lines; WriteToStandardError looks it up there, so a line is
 * held back from the log only if it was reported first. Notices and standard error share one set
 * of logged texts, while summaries bypass it.
 */
#include "app/syslog_backend.h"

#include "system/trim.h"

namespace lorvant {
namespace {

constexpr std::string_view kErrorLogPrefix = "LORVANT.ERR: ";
constexpr std::string_view kAccountPrefix = "lorpurge: ";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// 0 and 10 are the two endings that are no failure.
bool SucceededSummary(std::string_view line) {
  // Searched from the end because the command field, earlier in the line, may itself contain this
  // text.
  const std::size_t at = line.rfind(" exit=");
  if (at == std::string_view::npos) return false;
  const std::string_view code = line.substr(at + 6);
  return code == "0" || code == "10";
}

}  // namespace

void SyslogBackend::Report(std::string_view line) {
  if (StartsWith(line, kErrorLogPrefix)) {
    errorLogLines_.insert(TrimBlanks(line.substr(kErrorLogPrefix.size())));
  }
  inner_.Report(line);
}

void SyslogBackend::Notice(std::string_view line) {
  LogFailure(line);
  inner_.Notice(line);
}

bool SyslogBackend::WriteToStandardError(std::string_view line) {
  const std::string text = TrimBlanks(line);
  if (!errorLogLines_.contains(text)) LogFailure(text);
  return inner_.WriteToStandardError(line);
}

void SyslogBackend::FinishPart(const Grid& grid, std::string_view summary) {
  inner_.FinishPart(grid, summary);
  LogSummary(summary);
}

void SyslogBackend::Summary(std::string_view line) {
  inner_.Summary(line);
  LogSummary(line);
}

void SyslogBackend::LogSummary(std::string_view line) {
  if (StartsWith(line, kAccountPrefix)) line.remove_prefix(kAccountPrefix.size());
  sink_(SucceededSummary(line) ? LogPriority::kInfo : LogPriority::kError, line);
}

void SyslogBackend::LogFailure(std::string_view line) {
  const std::string text = TrimBlanks(line);
  // A text already in the set makes insert return false, so a repeat stops here.
  if (text.empty() || !logged_.insert(text).second) return;
  sink_(StartsWith(text, "Warning") ? LogPriority::kWarning : LogPriority::kError, text);
}

}  // namespace lorvant
