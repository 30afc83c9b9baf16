// What lorvant-setup says to do about a board directory it cannot use: the words after the
// fault, in parentheses. Read only: the advice looks at the folders and the environment,
// never changes them.
#pragma once

#include <string>

#include "install/surveyed_board.h"
#include "system/environment.h"
#include "system/host.h"

namespace lorvant {

// What to do about boardDir, whose survey found a fault (or which is no placeable board
// directory at all); empty when the fault says it already.
std::string BoardDirAdvice(const Host& host, const std::string& boardDir,
                           const BoardSurvey& survey);

// The way out for a board directory longer than the node record's 50 characters: a drive of
// LORVANT_DRIVES that already holds it, or one mapped to the folder above it, and the DOS
// path the board directory then has.
std::string LongPathWayOut(const Environment& env, const std::string& dir);

// The drive letter of a DOS path whose drive LORVANT_DRIVES does not map, upper case; 0 for a
// path with a mapped drive or none.
char UnmappedDrive(const Environment& env, const std::string& path);

// What to do about a drive that LORVANT_DRIVES does not map: add it, with an example host
// folder beside the drives it maps already, and the whole variable as it would then read.
std::string UnmappedDriveAdvice(const Host& host, char drive);

// Why a file the survey found cannot be placed, in the words lorvant-setup uses: for an
// unmapped drive, and with advise what to add to LORVANT_DRIVES (without, a pointer to the
// advice given above); otherwise the survey's fault.
std::string PlacementFault(const Host& host, const SurveyedFile& file, bool advise);

// True for a path that the shell has taken the backslashes out of: a drive and its colon
// followed by a name (C:PCB, from an unquoted C:\PCB).
bool LostItsBackslashes(const std::string& path);

// The advice for such a path: the shell's doing, and the same path in single quotes.
std::string QuotingAdvice(const std::string& path);

}  // namespace lorvant
