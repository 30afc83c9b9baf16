#include "system/program_error.h"

#include <cerrno>
#include <cstring>

namespace lorvant {
namespace {

// The program's codes for host failures. What DOS reported as "Permission denied" (70) is a
// failure that may pass by itself (a lock, a busy file); the error handler retries it, so
// only such failures map to 70. A refusal that stays (no right, read-only disk) is 75.
struct ErrnoCode {
  int err;
  int code;
};

constexpr ErrnoCode kErrnoTable[] = {
    {ENOENT, 53},        // File not found
    {ENOSPC, 61},        // Disk full
    {EDQUOT, 61},        //
    {EFBIG, 61},         //
    {EIO, 57},           // Device I/O error
    {ESTALE, 57},        //
    {EMFILE, 67},        // Too many files
    {ENFILE, 67},        //
    {ENOMEM, 7},         // Out of memory
    {EACCES, 75},        // Path/File access error
    {EPERM, 75},         //
    {EROFS, 75},         //
    {EISDIR, 75},        //
    {ENOTEMPTY, 75},     //
    {ELOOP, 75},         //
    {ENOTDIR, 76},       // Path not found
    {ENAMETOOLONG, 64},  // Bad file name
    {EILSEQ, 64},        //
    {ENXIO, 68},         // Device unavailable
    {ENODEV, 68},        //
    {ENOMEDIUM, 71},     // Disk not ready
    {EMEDIUMTYPE, 72},   // Disk-media error
    {EAGAIN, 70},        // Permission denied (retried)
    {EWOULDBLOCK, 70},   //
    {EBUSY, 70},         //
    {ETXTBSY, 70},       //
    {EDEADLK, 70},       //
    {EEXIST, 58},        // File already exists
    {EXDEV, 74},         // Rename across disks
    {EBADF, 52},         // Bad file name or number
    {EINVAL, 5},         // Illegal function call
    {EOVERFLOW, 6},      // Overflow
    {ENOLCK, 73},        // Advanced feature unavailable
    {ENOSYS, 73},        //
    {EOPNOTSUPP, 73},    //
};

// Anything else the host reports while working on a file is a device failure.
constexpr int kUnknownErrnoCode = 57;

std::string WhatText(int code, const std::string& operation, const std::string& path,
                     const std::string& detail) {
  std::string text = operation;
  if (!path.empty()) text += " " + path;
  if (!detail.empty()) text += ": " + detail;
  return text + " (error " + std::to_string(code) + ")";
}

}  // namespace

ProgramError::ProgramError(int code, std::string operation, std::string path, std::string detail)
    : std::runtime_error(WhatText(code, operation, path, detail)),
      code_(code),
      operation_(std::move(operation)),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

int ErrorCodeFromErrno(int err) {
  for (const auto& entry : kErrnoTable) {
    if (entry.err == err) return entry.code;
  }
  return kUnknownErrnoCode;
}

void ThrowErrno(int err, const std::string& operation, const std::string& path) {
  throw ProgramError(ErrorCodeFromErrno(err), operation, path, std::strerror(err));
}

}  // namespace lorvant
