// The texts of the error handler: the name of the file that failed, the error-code line and
// the two lines of ErrorText for each of the program's error codes.
#pragma once

#include <array>
#include <string>

#include "purge/program_context.h"
#include "system/program_error.h"

namespace lorvant {

// TrimBlanks of the board-directory field of the node record in memory (blank until a purge
// engine has read record 1 of Lorvant.cfg).
std::string NodeBoardDir(const BoardState& board);

// The file that OpenFileCode names ("????????.???" for any code the table does not know).
std::string FailedFile(const ProgramContext& ctx);

// The file the failed operation was working on: the DOS name of the error's own file where
// it names one (a host path inside a mapped drive), the path itself otherwise; the file that
// OpenFileCode names when the error names none.
std::string FailedFile(const ProgramContext& ctx, const ProgramError& error);

// The host's cause in words, with the operation and its file, for example
// "open C:\PCB\MAIN\DOWNLOAD.NEW: Read-only file system"; "" when the error says nothing.
std::string CauseLine(const ProgramContext& ctx, const ProgramError& error);

// text as it fits in width columns: longer texts lose their beginning to "...", so that the
// cause at the end stays readable.
std::string KeepTheEnd(const std::string& text, std::size_t width);

// "Error Code 0:" and SiteCode, for example Error Code 0:66.
std::string ErrorCodeLine(const ErrorState& err);

// Line 1 and line 2 of ErrorText for code (any code but 70). The scope decides the text of
// code 67; memoryFigures is line 2 of code 7.
std::array<std::string, 2> ErrorTextFor(int code, HandlerScope scope, const std::string& failedFile,
                                        const std::string& errorCodeLine,
                                        const std::string& memoryFigures);

}  // namespace lorvant
