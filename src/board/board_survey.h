// The survey of a board that lorvant-setup checks, made by the purge's own naming of the
// board's files (PCBoard.dat through the node record's board directory, the logs through
// PCBoard.dat's lines), so that the setup finds them exactly as the purge will.
#pragma once

#include <string>

#include "install/surveyed_board.h"
#include "system/host.h"

namespace lorvant {

// Looks at the board whose directory is boardDir (as NodeBoardDirFrom gives it).
BoardSurvey SurveyBoard(const Host& host, const std::string& boardDir);

}  // namespace lorvant
