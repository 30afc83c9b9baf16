/*
 * Turns the error state and a caught ProgramError into the wording for the log and the error box.
 * The file name comes from the error's own path if it has one, otherwise from OpenFileCode.
 * CauseLine builds on that name, and ErrorTextFor takes the finished strings and only chooses and
 * pairs them by code.
 */
#include "errors/error_texts.h"

#include "system/dos_path.h"
#include "system/trim.h"

namespace lorvant {
// Views the record's bytes without copying and cuts out the fixed-width field, so the record must
// reach at least to kBoardDirOffset or substr throws.
std::string NodeBoardDir(const BoardState& board) {
  return TrimBlanks(std::string_view(reinterpret_cast<const char*>(board.NodeRecord.data()),
                                     board.NodeRecord.size())
                        .substr(kBoardDirOffset, kBoardDirWidth));
}

std::string FailedFile(const ProgramContext& ctx) {
  const std::string home = TrimBlanks(ctx.install.HomeDir);
  switch (ctx.err.OpenFileCode) {
    case kTextResourceFileCode:
      return home + "Lorvant.dat";
    case kPcbDatFileCode:
      // The board directory gets a backslash here, while the home directory in the other cases
      // must already end with one.
      return NodeBoardDir(ctx.board) + "\\PCBoard.dat";
    case kNodeFileCode:
      return home + "Lorvant.cfg";
    case kOptionsFileCode:
      return home + "Lorvant.opt";
    default:
      return "????????.???";
  }
}

std::string FailedFile(const ProgramContext& ctx, const ProgramError& error) {
  if (TrimBlanks(error.path()).empty()) return FailedFile(ctx);
  return DosNameOfHostPath(ctx.env, error.path());
}

std::string CauseLine(const ProgramContext& ctx, const ProgramError& error) {
  // An operation alone is not enough: without a detail or a path the result is empty.
  if (error.detail().empty() && error.path().empty()) return {};
  std::string line = error.operation();
  if (!error.path().empty()) {
    // A path of nothing but blanks passes this test, and FailedFile then supplies the name that
    // OpenFileCode stands for.
    if (!line.empty()) line.append(" ");
    line.append(FailedFile(ctx, error));
  }
  if (!error.detail().empty()) {
    if (!line.empty()) line.append(": ");
    line.append(error.detail());
  }
  return line;
}

std::string KeepTheEnd(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  // No room for the dots plus text, and for widths below 3 the subtraction in the next line would
  // wrap around.
  if (width <= 3) return text.substr(text.size() - width);
  // With width 54, a text of 60 characters becomes the dots and its last 51.
  return "..." + text.substr(text.size() - (width - 3));
}

std::string ErrorCodeLine(const ErrorState& err) {
  return "Error Code 0:" + std::to_string(err.SiteCode);
}

std::array<std::string, 2> ErrorTextFor(int code, HandlerScope scope, const std::string& failedFile,
                                        const std::string& errorCodeLine,
                                        const std::string& memoryFigures) {
  switch (code) {
    case 7:
      return {"Out of memory", memoryFigures};
    case 52:
    case 53:
      return {"File not found:", failedFile};
    case 57:
      return {"Device i/o error", errorCodeLine};
    case 61:
      return {"Disk full", errorCodeLine};
    case 64:
      return {"Bad file name: ", failedFile};
    case 67:
      return {scope == HandlerScope::kPurge ? "Too many files" : "Too many files open",
              errorCodeLine};
    case 68:
      return {"Device unavailable", ""};
    case 69:
      return {"Communication-buffer overflow", ""};
    case 71:
      return {"Disk not ready", errorCodeLine};
    case 72:
      return {"Disk-media error", errorCodeLine};
    case 75:
    case 76:
      return {"Path/file access error opening:", failedFile};
    default:
      // Codes without a text of their own show their number, so code 5 gives "Misc Error =  5".
      return {"Misc Error =  " + std::to_string(code), errorCodeLine};
  }
}

}  // namespace lorvant
