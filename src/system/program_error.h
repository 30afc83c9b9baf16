// A file, disk, device or memory failure, carrying the program's numeric error code
// (53 file not found, 61 disk full, 70 permission denied, ...), the operation and the path.
// Host failures (errno) become codes in one table, in program_error.cc.
#pragma once

#include <stdexcept>
#include <string>

namespace lorvant {

// The program's error codes: the numbers the error handler shows, writes to LORVANT.ERR and
// ends the program with. An unscoped enum, because a code is that number wherever it goes
// (ProgramError::code(), the exit code); every number of the program has its name here.
enum ErrorCode : int {
  kIllegalFunctionCall = 5,     // a call the host does not take (EINVAL), a bad lock call
  kOverflow = 6,                // a number beyond its type (EOVERFLOW)
  kOutOfMemory = 7,             // no memory left (ENOMEM, std::bad_alloc)
  kSubscriptOutOfRange = 9,     // a line or field beyond the end of its table
  kInternalError = 51,          // any other failure of the program itself
  kBadFileNameOrNumber = 52,    // a file handle that is no open file (EBADF)
  kFileNotFound = 53,           // ENOENT
  kDeviceIoError = 57,          // EIO, ESTALE and any host failure without a code of its own
  kFileAlreadyExists = 58,      // EEXIST
  kDiskFull = 61,               // ENOSPC, EDQUOT, EFBIG
  kInputPastEnd = 62,           // a file that lost bytes it had while it was read
  kBadFileName = 64,            // ENAMETOOLONG, EILSEQ, a name that is no name in its folder
  kTooManyFiles = 67,           // EMFILE, ENFILE
  kDeviceUnavailable = 68,      // ENXIO, ENODEV
  kCommunicationOverflow = 69,  // the communication buffer overflowed
  kPermissionDenied = 70,       // a refusal that may pass by itself (a lock, a busy file):
                                // the error handler retries it
  kDiskNotReady = 71,           // ENOMEDIUM
  kDiskMediaError = 72,         // EMEDIUMTYPE
  kFeatureUnavailable = 73,     // ENOLCK, ENOSYS, EOPNOTSUPP: the host lacks the feature
  kRenameAcrossDisks = 74,      // EXDEV
  kPathFileAccessError = 75,    // a refusal that stays (EACCES, EPERM, EROFS, ...), a link
                                // or a file of the wrong kind where a file is opened
  kPathNotFound = 76,           // ENOTDIR, a folder or drive that does not exist
};

class ProgramError : public std::runtime_error {
 public:
  ProgramError(int code, std::string operation, std::string path, std::string detail = {});
  int code() const { return code_; }
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }
  // The host's cause in words ("Permission denied", "locked by another process"), or "".
  const std::string& detail() const { return detail_; }

 private:
  int code_;
  std::string operation_;
  std::string path_;
  std::string detail_;
};

// The program's error code for a host errno value: the one mapping table.
int ErrorCodeFromErrno(int err);

// Throws a ProgramError for errno value err.
[[noreturn]] void ThrowErrno(int err, const std::string& operation, const std::string& path);

}  // namespace lorvant
