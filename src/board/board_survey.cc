#include "board/board_survey.h"

#include <algorithm>

#include "board/board_config.h"
#include "purge/program_context.h"
#include "system/dos_path.h"
#include "system/folder.h"
#include "system/number_reading.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

// The last PCBoard.dat line that the purges read.
constexpr std::size_t kLinesNeeded = kNetworkLine;

// Places name on the host as the purge does (drive map, case-insensitive lookup).
SurveyedFile Place(const Host& host, std::string what, const std::string& name) {
  SurveyedFile file;
  file.what = std::move(what);
  file.name = name;
  if (name.empty()) {
    file.fault = "PCBoard.dat names no file there";
    return file;
  }
  try {
    file.hostPath = ResolveDosPath(host, name);
  } catch (const ProgramError& error) {
    file.fault = error.what();
    return file;
  }
  try {
    const UniqueFd opened =
        Folder::OfFile(host.files, file.hostPath).OpenFollowing(BaseName(file.hostPath));
    file.present = true;
    file.exists = opened.Length() > 0;
  } catch (const ProgramError&) {
    // Not there to be read, as the purge would find it.
  }
  return file;
}

// The lines of a text as the purge reads PCBoard.dat: CR LF or LF alone, and a Ctrl-Z ends
// the text.
std::vector<std::string> TextLines(const FileHost& files, const std::string& hostPath) {
  std::string text;
  try {
    text = Folder::OfFile(files, hostPath).OpenFollowing(BaseName(hostPath)).ReadAll();
  } catch (const ProgramError&) {
    // Read as empty, as a stream that would not open.
  }
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Gives a context just what the purge's own naming functions read: the node record with
// the board directory, and the lines of PCBoard.dat.
void FillBoardContext(ProgramContext& ctx, const Environment& env, const std::string& boardDir) {
  ctx.env = env;
  std::copy_n(boardDir.begin(), std::min(boardDir.size(), kBoardDirWidth),
              ctx.board.NodeRecord.begin() + kBoardDirOffset);
}

}  // namespace

BoardSurvey SurveyBoard(const Host& host, const std::string& boardDir) {
  BoardSurvey survey;
  ProgramContext ctx;
  FillBoardContext(ctx, host.env, boardDir);
  survey.pcbDat = Place(host, "PCBoard.dat", PcbDatName(ctx));
  if (!survey.pcbDat.fault.empty()) {
    survey.fault = survey.pcbDat.fault;
    return survey;
  }
  if (!survey.pcbDat.exists) {
    survey.fault = "no PCBoard.dat in " + boardDir + " (looked for " + survey.pcbDat.hostPath + ")";
    return survey;
  }
  ctx.board.PcbLines = TextLines(host.files, survey.pcbDat.hostPath);
  if (ctx.board.PcbLines.size() < kLinesNeeded) {
    survey.fault = survey.pcbDat.hostPath + " has " + std::to_string(ctx.board.PcbLines.size()) +
                   " lines; the purges read lines 30, 46 and 90";
    return survey;
  }
  const bool network = RunsOnNetwork(ctx);
  if (network && ctx.board.PcbLines.size() < static_cast<std::size_t>(kNodeNumberLine)) {
    survey.fault = survey.pcbDat.hostPath + " has " + std::to_string(ctx.board.PcbLines.size()) +
                   " lines; on a network (line 90) the caller log's name needs line 91 too";
    return survey;
  }
  survey.logs.push_back(Place(host, "Download.txt (line 46)", DownloadLogPath(ctx)));
  survey.logs.push_back(Place(host,
                              network ? "caller log (line 30 + line 91)" : "caller log (line 30)",
                              CallerLogPath(ctx)));
  return survey;
}

}  // namespace lorvant
