#include "install/setup_report.h"

#include <algorithm>
#include <set>

#include "install/setup_advice.h"
#include "system/process.h"

namespace lorvant {
namespace {

const char* FileState(const SurveyedFile& file) {
  if (file.exists) return "there";
  return file.present ? "there, empty" : "missing";
}

// The file's two lines: what it is and its name, then where the purge finds it. The advice for
// an unmapped drive is given once, at the first file on it.
void PrintFile(std::ostream& out, const Host& host, const SurveyedFile& file,
               std::set<char>& advised) {
  const std::string margin = "  " + std::string(37, ' ');
  std::string what = file.what;
  what.resize(std::max<std::size_t>(what.size(), 36), ' ');
  out << "  " << what << ' ' << file.name << '\n';
  if (!file.fault.empty()) {
    const bool advise = advised.insert(UnmappedDrive(host.env, file.name)).second;
    out << margin << "cannot be placed: " << PlacementFault(host, file, advise) << '\n';
  } else {
    out << margin << file.hostPath << " (" << FileState(file) << ")\n";
  }
}

void PrintBoardFiles(std::ostream& out, const Host& host, const SetupBoard& board) {
  const std::vector<std::string>& records = board.records;
  std::vector<std::string> shown;
  std::set<char> advised;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const std::string& boardDir = records[n];
    if (records.size() > 1) out << "\nNode " << n + 1 << ": board directory " << boardDir << '\n';
    if (std::find(shown.begin(), shown.end(), boardDir) != shown.end()) {
      if (records.size() > 1) out << "  (the same board directory as above)\n";
      continue;
    }
    shown.push_back(boardDir);
    const BoardSurvey& survey = board.surveys.at(boardDir);
    out << (records.size() > 1 ? "The node's files, as lorpurge finds them:\n"
                               : "\nThe board's files, as lorpurge finds them:\n");
    PrintFile(out, host, survey.pcbDat, advised);
    for (const SurveyedFile& log : survey.logs) PrintFile(out, host, log, advised);
  }
}

// The log of the node record's board directory, or nullptr when its PCBoard.dat named none
// (a board directory written with --force).
const SurveyedFile* Log(const SetupBoard& board, std::size_t record, std::size_t which) {
  const BoardSurvey& survey = board.surveys.at(board.records[record]);
  return survey.logs.size() > which ? &survey.logs[which] : nullptr;
}

std::string NodeList(const std::vector<std::size_t>& nodes) {
  std::string text;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) text += i + 1 == nodes.size() ? " and " : ", ";
    text += std::to_string(nodes[i]);
  }
  return text;
}

// Every node's caller log with --all-nodes: only when each node's log can be placed, one of
// them holds lines, and with --skip-missing for the nodes whose log is not there yet.
void AddAllNodesRun(const SetupBoard& board, std::vector<FirstRun>& runs) {
  std::vector<std::size_t> missing;
  bool anyLines = false;
  for (std::size_t n = 0; n < board.records.size(); ++n) {
    const SurveyedFile* log = Log(board, n, kSurveyedCallerLog);
    if (log == nullptr || !log->fault.empty()) return;
    if (!log->present) missing.push_back(n + 1);
    anyLines |= log->exists;
  }
  if (!anyLines) return;
  if (missing.empty()) {
    runs.push_back({"lorpurge --dry-run --all-nodes /CallDays:1:30", "every node's caller log"});
    return;
  }
  runs.push_back({"lorpurge --dry-run --all-nodes --skip-missing /CallDays:1:30",
                  "every node's caller log that is there (node" +
                      std::string(missing.size() > 1 ? "s " : " ") + NodeList(missing) +
                      (missing.size() > 1 ? " have none yet)" : " has none yet)")});
}

void PrintFirstRuns(std::ostream& out, const SetupBoard& board) {
  const std::vector<FirstRun> runs = FirstRuns(board);
  if (runs.empty()) {
    out << "No first run to try yet: lorpurge finds no log of the board with entries in it (a "
           "purge of a missing log stops with 4).\n";
    return;
  }
  out << (runs.size() == 1
              ? "A first run to try (a dry run: it shows what would go and changes nothing):\n"
              : "First runs to try (dry runs: they show what would go and change nothing):\n");
  // What each run purges on a comment line of its own, so that the lines stay within 80
  // columns and every line can be pasted into a shell.
  for (const FirstRun& run : runs) out << "  # " << run.purges << "\n  " << run.command << '\n';
}

}  // namespace

std::vector<FirstRun> FirstRuns(const SetupBoard& board) {
  std::vector<FirstRun> runs;
  const SurveyedFile* download = Log(board, 0, kSurveyedDownloadLog);
  if (download != nullptr && download->fault.empty() && download->exists) {
    runs.push_back({"lorpurge --dry-run /TextDays:90", "Download.txt"});
  }
  for (std::size_t n = 0; n < board.records.size(); ++n) {
    const SurveyedFile* log = Log(board, n, kSurveyedCallerLog);
    if (log == nullptr || !log->fault.empty() || !log->exists) continue;
    const std::string node = std::to_string(n + 1);
    runs.push_back(
        {"lorpurge --dry-run /CallDays:" + node + ":30",
         board.records.size() == 1 ? "the caller log" : "node " + node + "'s caller log"});
    break;
  }
  if (board.records.size() > 1) AddAllNodesRun(board, runs);
  return runs;
}

std::vector<std::string> UnplacedFiles(const SetupBoard& board) {
  std::vector<std::string> names;
  // A log whose line of PCBoard.dat is empty is one the board does not keep: nothing to place.
  auto add = [&names](const SurveyedFile& file) {
    if (file.fault.empty() || file.name.empty()) return;
    if (std::find(names.begin(), names.end(), file.name) == names.end()) names.push_back(file.name);
  };
  for (const auto& [boardDir, survey] : board.surveys) {
    add(survey.pcbDat);
    for (const SurveyedFile& log : survey.logs) add(log);
  }
  return names;
}

void PrintSetupReport(std::ostream& out, const Host& host, const std::string& home, bool written,
                      const SetupBoard& board) {
  const auto drives = host.env.Get("LORVANT_DRIVES");
  const std::size_t records = board.records.size();
  const std::string what = records == 1 ? "board directory " + board.records.front()
                                        : std::to_string(records) + " node records";
  if (written) {
    out << "Installation written in " << home << " (" << what << ")\n";
  } else {
    out << "Installation in " << home << " (" << what
        << ") is as lorvant-setup writes it: nothing rewritten\n";
  }
  PrintBoardFiles(out, host, board);
  out << "\nFor a shell profile:\n";
  out << "  export LORVANT=" << ShellQuoted(home) << '\n';
  if (drives) out << "  export LORVANT_DRIVES=" << ShellQuoted(*drives) << '\n';
  out << "For the top of a crontab:\n";
  out << "  LORVANT=" << home << '\n';
  if (drives) out << "  LORVANT_DRIVES=" << *drives << '\n';
  PrintFirstRuns(out, board);
}

}  // namespace lorvant
