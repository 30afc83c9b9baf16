// The program context: all program-wide state of one run, created in main and passed by
// reference. A test builds one, runs one operation and looks at the result.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/channels.h"
#include "system/clock.h"
#include "system/environment.h"
#include "system/error_sites.h"
#include "system/instance_lock.h"

namespace lorvant {

struct Screen;  // screen/screen.h

enum class HandlerScope { kNone, kMain, kPurge };

// Where the program was and which file it was opening, for the error handler.
struct ErrorState {
  int16_t SiteCode = 0;
  int16_t OpenFileCode = 0;
  int16_t RetryCount = 0;
  std::array<std::string, 2> ErrorText;
  // The host's cause of the failure in words, with the operation and the file; shown under
  // line 1 of ErrorText and logged after the error-code line. Empty for the program's own.
  std::string ErrorCause;
  HandlerScope scope = HandlerScope::kNone;
  // Lines for standard error that wait until the last screen is finished (errors/host_notice.h).
  std::vector<std::string> hostNotices;
};

inline constexpr std::size_t kOptionsRecordSize = 285;
inline constexpr std::size_t kNodeRecordSize = 87;
// The board directory's field in a node record.
inline constexpr std::size_t kBoardDirOffset = 4;
inline constexpr std::size_t kBoardDirWidth = 50;

// The installation: home directory, options record and the flags derived from it.
struct InstallState {
  std::string HomeDir;  // upper case, ends with "\" (or "/" for a native path), or empty
  bool SkipShareCheck = false;
  int16_t HomeFoundBy = 0;
  std::array<uint8_t, kOptionsRecordSize> OptionsRecord{};
  bool SoundOn = false;
};

// The board: the node's record of Lorvant.cfg and PCBoard.dat held whole.
struct BoardState {
  std::array<uint8_t, kNodeRecordSize> NodeRecord{};  // blanks until an engine reads it
  std::vector<std::string> PcbLines;                  // PcbLines[0] is line 1
  int16_t NodeNumber = 0;  // of the caller-log commands: the node whose log is purged
  BoardState() { NodeRecord.fill(' '); }
};

// How the screen pieces reach the text resource file without depending on install.
struct TextResource {
  std::function<void()> Open;                   // OpenTextResourceFile
  std::function<std::string(double n)> Record;  // ReadTextRecord
};

// How far this run's purge has come, so that an interruption (system/interrupt.h) can take
// back what a purge that had not replaced its log left on disk, and say what is there.
struct PurgeProgress {
  std::string log;                     // the log as the board names it; "" before a purge
  std::vector<std::string> sideFiles;  // host paths of the side files once they exist
  bool logReplaced = false;
  bool archived = false;
  bool restore = false;  // the run is a --restore: it puts entries back, it purges none
  // Withdraws the pending copy of the purged entries while the log still holds them; set
  // from the moment they are moved there until the log is replaced.
  std::function<void()> withdrawPending;
};

// How this run was asked to work, from the host's options in front of the command.
struct RunMode {
  bool dryRun = false;  // judge every entry, change nothing on disk
  bool list = false;    // the account lists every purged entry
  // A log line (or call) whose date cannot be read stays where it is, unjudged, and the
  // purge goes on, instead of stopping with kExitUndatableLine.
  bool keepUndatable = false;
  // How long a file that another process holds is retried, in seconds (0: given up at
  // once); unset, the retry procedure's 40 tries of 5 seconds.
  std::optional<int> waitSeconds;
  std::string restore;    // --restore ARCHIVE: the archive to put back ("" for none)
  bool allNodes = false;  // --all-nodes: the CALL command for every node record
  // --skip-missing (with allNodes): a node whose log does not exist yet is skipped, named in
  // the account, and its missing log does not decide the run's code.
  bool skipMissing = false;
  int pruneArchiveDays = 0;  // --prune-archives DAYS (0: none)
};

// Entries of one month of the log, as a purge judged them.
struct MonthCount {
  uint64_t kept = 0;
  uint64_t purged = 0;
};

// What the run has done so far, for the account's summary line and the month table: filled
// in as the run gets that far, and empty where it never did.
struct RunRecord {
  std::string startDate;  // "MM-DD-YYYY" and "HH:MM:SS" when the run started
  std::string startTime;
  std::string logPath;   // the log purged, as the board names it
  std::string logHost;   // and on the host
  bool counted = false;  // the scan ran to its end: the counts below hold
  uint64_t scanned = 0, purged = 0, kept = 0;
  std::string archive;  // the archive that took this purge's entries (or a restore's)
  std::string command;  // the command as the summary names it, when not the command tail
  std::optional<uint64_t> restored;  // entries a restore put back
  // Entries (lines, or calls of the caller log) by month, key year * 12 + month - 1; filled
  // in by a dry run only.
  std::map<int64_t, MonthCount> months;
};

struct ProgramContext {
  Environment env;
  Clock* clock = nullptr;    // not owned
  Screen* screen = nullptr;  // not owned
  ChannelTable channels;
  ErrorState err;
  InstallState install;
  BoardState board;
  TextResource texts;
  RunMode mode;
  RunRecord run;
  std::string commandTail;  // the arguments joined by single blanks
  std::string programPath;  // the host path of the running lorpurge (lorzip sits beside it)
  InstanceLock purgeLock;   // the installation's purge lock, held from PrepareOutput to the end
  PurgeProgress progress;
  int interruptShields = 0;  // while above 0, a noted signal waits (system/interrupt.h)
  // --all-nodes: asked with each node's log (its host path) before that node's purge; true
  // when a node before it purged the same file, which is then not purged again.
  std::function<bool(const std::string& logHost)> logPurgedAlready;
  // Every part of the run has given its account and summary line (--all-nodes).
  bool accountGiven = false;
  // Tests only: called at named steps of the output stage ("flush after rename"), where it
  // may throw a ProgramError as the host would; empty in a run.
  std::function<void(std::string_view step)> injectFault;
};

}  // namespace lorvant
