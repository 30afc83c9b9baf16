// A board looked at from outside a purge, as lorvant-setup checks it: the board directory as
// the node record would hold it, its PCBoard.dat found exactly as the purge finds it, and the
// logs that PCBoard.dat names, each with its host path and whether it is there. Nothing is
// shown on a screen and nothing goes to the error handler: every fault is a text of the
// survey. The survey itself is made by the purge's own naming of the board's files
// (board/board_survey.h); the setup is handed it as a BoardSurveyor.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lorvant {

struct SurveyedFile {
  std::string what;      // "Download.txt (line 46)"
  std::string name;      // as the board's files write it (C:\PCB\MAIN\DOWNLOAD.TXT)
  std::string hostPath;  // where the purge finds it; empty when it cannot be placed
  bool present = false;  // a file is at the name (it may be empty)
  bool exists = false;   // a file with at least one byte
  std::string fault;     // why it cannot be placed (an unmapped drive), or empty
};

struct BoardSurvey {
  std::string fault;    // why the board directory cannot be used; empty when it can
  SurveyedFile pcbDat;  // BOARDDIR\PCBoard.dat
  // The logs PCBoard.dat names, when it could be read: Download.txt, then the caller log.
  std::vector<SurveyedFile> logs;
};

inline constexpr std::size_t kSurveyedDownloadLog = 0;
inline constexpr std::size_t kSurveyedCallerLog = 1;

// The survey of the board whose directory is given (as NodeBoardDirFrom gives it).
using BoardSurveyor = std::function<BoardSurvey(const std::string& boardDir)>;

// True for a board directory that the purge can place on this host in any run: a DOS path
// with a drive (C:\PCB) or an absolute native path (/srv/bbs/pcb).
bool IsPlaceableBoardDir(const std::string& boardDir);

}  // namespace lorvant
