// What lorvant-setup prints once the installation is in place: the board's files as lorpurge
// will find them, the lines that a shell profile and a crontab need, and first runs to try,
// only those that run on the board as it was found.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "install/surveyed_board.h"
#include "system/environment.h"
#include "system/host.h"

namespace lorvant {

// The board as lorvant-setup found it: the board directory of each node record (record 1
// first) and the survey of each board directory among them.
struct SetupBoard {
  std::vector<std::string> records;
  std::map<std::string, BoardSurvey> surveys;
};

// home is the installation directory as its absolute path; written says whether a file of it
// was written (false: it was there already as it would have been written).
void PrintSetupReport(std::ostream& out, const Host& host, const std::string& home, bool written,
                      const SetupBoard& board);

// A dry run that runs on the board as found (it ends with 0), and what it purges.
struct FirstRun {
  std::string command;  // "lorpurge --dry-run /TextDays:90"
  std::string purges;   // "Download.txt"
};

// Download.txt's purge when it holds lines; a caller log's when one holds lines (record 1's,
// or the first node's that does); on a board of several nodes, every node's with --all-nodes
// when each node's caller log can be placed, with --skip-missing when some are not there yet.
std::vector<FirstRun> FirstRuns(const SetupBoard& board);

// The files lorpurge reads that cannot be placed on this host (PCBoard.dat or a log that it
// names), by their names as the board writes them, each once. A log whose line is empty is
// one the board does not keep, and not among them.
std::vector<std::string> UnplacedFiles(const SetupBoard& board);

}  // namespace lorvant
