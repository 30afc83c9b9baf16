/*
 * Turns the run's start into a cutoff time, lists the home folder once and puts each name through
 * checks of shape, file type, owner and age before removing it. Outcomes and failures go to the
 * screen's report. A folder that cannot be opened or listed ends the pruning, while a failure on
 * one file skips only that file.
 */
#include "archive/archive_prune.h"

#include <ctime>
#include <string>

#include "archive/archive_name.h"
#include "screen/screen.h"
#include "system/dos_path.h"
#include "system/folder.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

std::string DateOf(time_t seconds) {
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[20];
  std::strftime(text, sizeof text, "%m-%d-%Y %H:%M", &local);
  return text;
}

std::string Cause(const ProgramError& error) {
  return error.operation() + " " + error.path() + ": " +
         (error.detail().empty() ? "error " + std::to_string(error.code()) : error.detail());
}

}  // namespace

int64_t RunStartSeconds(const ProgramContext& ctx) {
  const std::string& date = ctx.run.startDate;
  const std::string& time = ctx.run.startTime;
  if (date.size() != 10 || time.size() < 8) return -1;
  struct tm local {};
  try {
    // struct tm counts months from 0 and years from 1900, so 12-21-2026 becomes tm_mon 11 and
    // tm_year 126.
    local.tm_mon = std::stoi(date.substr(0, 2)) - 1;
    local.tm_mday = std::stoi(date.substr(3, 2));
    local.tm_year = std::stoi(date.substr(6)) - 1900;
    local.tm_hour = std::stoi(time.substr(0, 2));
    local.tm_min = std::stoi(time.substr(3, 2));
    local.tm_sec = std::stoi(time.substr(6, 2));
  } catch (const std::exception&) {
    return -1;
  }
  // A negative value lets mktime work out whether daylight saving time applies at that date.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

void PruneOldArchives(ProgramContext& ctx) {
  const int days = ctx.mode.pruneArchiveDays;
  const int64_t start = RunStartSeconds(ctx);
  if (days <= 0 || start < 0) return;
  // A day is a fixed span of 86400 seconds. With 30 days, a file changed exactly 2592000 seconds
  // before the start is kept, since only earlier times pass the age test.
  const int64_t before = start - int64_t{days} * kSecondsPerDay;
  const std::string& home = ctx.install.HomeDir;
  Folder folder;
  std::vector<std::string> names;
  try {
    folder = Folder::Open(ctx.files, home.empty() ? std::string(".") : ResolveDosPath(ctx, home));
    names = folder.List();
  } catch (const ProgramError& error) {
    ctx.screen->Report("Old archives not pruned: " + Cause(error));
    return;
  }
  const uid_t owner = folder.StatSelf().st_uid;
  int count = 0;
  for (const std::string& name : names) {
    if (!IsArchiveName(name)) continue;
    try {
      // Never a link, a folder or a device; never another user's file.
      if (folder.Kind(name) != EntryKind::kFile) continue;
      const struct stat st = folder.Stat(name);
      if (st.st_uid != owner || int64_t{st.st_mtime} >= before) continue;
      const std::string shown = ShownPath(home + name, folder.PathOf(name));
      const std::string when = " (last changed " + DateOf(st.st_mtime) + ")";
      if (ctx.mode.dryRun) {
        ctx.screen->Report("Would delete the old archive " + shown + when);
      } else {
        folder.Remove(name);
        ctx.screen->Report("Deleted the old archive " + shown + when);
      }
      // Not reached when Remove throws, so a file that stays is left out of the total; a dry run
      // counts what it lists.
      ++count;
    } catch (const ProgramError& error) {
      ctx.screen->Report("Old archive not deleted: " + Cause(error));
    }
  }
  ctx.screen->Report("Archives older than " + std::to_string(days) + " days " +
                     (ctx.mode.dryRun ? "that would be deleted: " : "deleted: ") +
                     std::to_string(count));
}

}  // namespace lorvant
