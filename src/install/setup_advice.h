// What lorvant-setup says to do about a board directory it cannot use: the words after the
// fault, in parentheses. Read only: the advice looks at the folders and the environment,
// never changes them.
#pragma once

#include <string>

#include "install/surveyed_board.h"
#include "system/environment.h"

namespace lorvant {

// What to do about boardDir, whose survey found a fault (or which is no placeable board
// directory at all); empty when the fault says it already.
std::string BoardDirAdvice(const Environment& env, const std::string& boardDir,
                           const BoardSurvey& survey);

// The way out for a board directory longer than the node record's 50 characters: a drive of
// LORVANT_DRIVES that already holds it, or one mapped to the folder above it, and the DOS
// path the board directory then has.
std::string LongPathWayOut(const Environment& env, const std::string& dir);

}  // namespace lorvant
