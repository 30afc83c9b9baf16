#include "install/setup_report.h"

#include <algorithm>

#include "system/process.h"

namespace lorvant {
namespace {

// The file's two lines: what it is and its name, then where the purge finds it.
void PrintFile(std::ostream& out, const SurveyedFile& file) {
  const std::string margin = "  " + std::string(37, ' ');
  std::string what = file.what;
  what.resize(std::max<std::size_t>(what.size(), 36), ' ');
  out << "  " << what << ' ' << file.name << '\n';
  if (!file.fault.empty()) {
    out << margin << "cannot be placed: " << file.fault << '\n';
  } else {
    out << margin << file.hostPath << " (" << (file.exists ? "there" : "missing or empty") << ")\n";
  }
}

void PrintBoardFiles(std::ostream& out, const std::vector<std::string>& records,
                     const std::map<std::string, BoardSurvey>& surveys) {
  std::vector<std::string> shown;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const std::string& boardDir = records[n];
    if (records.size() > 1) out << "\nNode " << n + 1 << ": board directory " << boardDir << '\n';
    if (std::find(shown.begin(), shown.end(), boardDir) != shown.end()) {
      if (records.size() > 1) out << "  (the same board directory as above)\n";
      continue;
    }
    shown.push_back(boardDir);
    const BoardSurvey& survey = surveys.at(boardDir);
    out << (records.size() > 1 ? "The node's files, as lorpurge finds them:\n"
                               : "\nThe board's files, as lorpurge finds them:\n");
    PrintFile(out, survey.pcbDat);
    for (const SurveyedFile& log : survey.logs) PrintFile(out, log);
  }
}

}  // namespace

void PrintSetupReport(std::ostream& out, const Environment& env, const std::string& home,
                      const std::vector<std::string>& records,
                      const std::map<std::string, BoardSurvey>& surveys) {
  const auto drives = env.Get("LORVANT_DRIVES");
  if (records.size() == 1) {
    out << "Installation written in " << home << " (board directory " << records.front() << ")\n";
  } else {
    out << "Installation written in " << home << " (" << records.size() << " node records)\n";
  }
  PrintBoardFiles(out, records, surveys);
  out << "\nFor a shell profile:\n";
  out << "  export LORVANT=" << ShellQuoted(home) << '\n';
  if (drives) out << "  export LORVANT_DRIVES=" << ShellQuoted(*drives) << '\n';
  out << "For the top of a crontab:\n";
  out << "  LORVANT=" << home << '\n';
  if (drives) out << "  LORVANT_DRIVES=" << *drives << '\n';
  out << "A first run to try (a dry run: it shows what would go and changes nothing):\n";
  if (records.size() == 1) {
    out << "  lorpurge --dry-run /TextDays:90\n";
  } else {
    out << "  lorpurge --dry-run /CallDays:" << records.size() << ":30   (node " << records.size()
        << "'s caller log)\n";
  }
}

}  // namespace lorvant
