#include "system/program_error.h"

#include <cerrno>
#include <cstring>

namespace lorvant {
namespace {

// The program's codes for host failures. What DOS reported as "Permission denied" is a
// failure that may pass by itself (a lock, a busy file); the error handler retries it, so
// only such failures map to kPermissionDenied. A refusal that stays (no right, read-only
// disk) is kPathFileAccessError.
struct ErrnoCode {
  int err;
  int code;
};

constexpr ErrnoCode kErrnoTable[] = {
    {ENOENT, kFileNotFound},
    {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},
    {EFBIG, kDiskFull},
    {EIO, kDeviceIoError},
    {ESTALE, kDeviceIoError},
    {EMFILE, kTooManyFiles},
    {ENFILE, kTooManyFiles},
    {ENOMEM, kOutOfMemory},
    {EACCES, kPathFileAccessError},
    {EPERM, kPathFileAccessError},
    {EROFS, kPathFileAccessError},
    {EISDIR, kPathFileAccessError},
    {ENOTEMPTY, kPathFileAccessError},
    {ELOOP, kPathFileAccessError},
    {ENOTDIR, kPathNotFound},
    {ENAMETOOLONG, kBadFileName},
    {EILSEQ, kBadFileName},
    {ENXIO, kDeviceUnavailable},
    {ENODEV, kDeviceUnavailable},
    {ENOMEDIUM, kDiskNotReady},
    {EMEDIUMTYPE, kDiskMediaError},
    {EAGAIN, kPermissionDenied},  // retried
    {EWOULDBLOCK, kPermissionDenied},
    {EBUSY, kPermissionDenied},
    {ETXTBSY, kPermissionDenied},
    {EDEADLK, kPermissionDenied},
    {EEXIST, kFileAlreadyExists},
    {EXDEV, kRenameAcrossDisks},
    {EBADF, kBadFileNameOrNumber},
    {EINVAL, kIllegalFunctionCall},
    {EOVERFLOW, kOverflow},
    {ENOLCK, kFeatureUnavailable},
    {ENOSYS, kFeatureUnavailable},
    {EOPNOTSUPP, kFeatureUnavailable},
};

// Anything else the host reports while working on a file is a device failure.
constexpr int kUnknownErrnoCode = kDeviceIoError;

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
