// The run of a purge: how it was asked to work (RunMode), what it has done so far for the
// account (RunRecord) and how far its output stage has come (PurgeProgress), with the lock and
// the hooks that belong to it. Made by main, filled in by the engines and the output stage.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/instance_lock.h"

namespace lorvant {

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
  int restoreNode = 0;    // --node N: the node record whose log it goes into (0: any)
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

struct PurgeRun {
  RunMode mode;
  RunRecord run;
  std::string commandTail;  // the arguments joined by single blanks
  InstanceLock purgeLock;   // the installation's purge lock, held from PrepareOutput to the end
  PurgeProgress progress;
  // --all-nodes: asked with each node's log (its host path) before that node's purge; true
  // when a node before it purged the same file, which is then not purged again.
  std::function<bool(const std::string& logHost)> logPurgedAlready;
  // --all-nodes: the other nodes whose log is the file (device, inode) given, in words
  // ("node 2 (C:\PCB\CALLER2)"), for the refusal of a log with more than one name.
  std::function<std::vector<std::string>(uint64_t device, uint64_t inode)> nodesSharingLog;
  // Every part of the run has given its account and summary line (--all-nodes).
  bool accountGiven = false;
  // Tests only: called at named steps of the output stage ("flush after rename"), where it
  // may throw a ProgramError as the host would; empty in a run.
  std::function<void(std::string_view step)> injectFault;
};

}  // namespace lorvant
