#include "errors/quiet_file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "errors/error_handler.h"
#include "system/dos_path.h"
#include "system/file.h"
#include "system/file_presence.h"
#include "system/folder.h"
#include "system/probes.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

constexpr int16_t kTrue = -1;

// What DOS would refuse to delete: a read-only file (no write permission for anyone, which
// is how DOS emulators show the read-only attribute) or a file in use by another process
// (one that holds a lock on it).
// Why, in words; "" when nothing stands in the way.
std::string RefusesDelete(const FileHost& files, const std::string& hostPath) {
  try {
    const UniqueFd file = Folder::OfFile(files, hostPath).OpenFollowing(BaseName(hostPath));
    const struct stat info = file.Stat();
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "read-only";
    if (LockConflicts(file.disk(), file.get(), Access::kWrite)) return "in use by another process";
    return "";
  } catch (const ProgramError& error) {
    return error.detail().empty() ? error.what() : error.detail();
  }
}

}  // namespace

int16_t FileExists(const Host& host, std::string_view name) {
  try {
    return FileExistsPrim(host.files, ResolveDosPath(host, name));
  } catch (...) {
    return 0;
  }
}

bool NeededFileExists(ProgramContext& ctx, std::string_view name) {
  std::string host;
  try {
    host = ResolveDosPath(ctx, name);
  } catch (...) {
    return false;
  }
  return Guarded(ctx, [&] { return RequirePresentOrMissing(ctx.files, host); });
}

void DeleteFile(const Host& host, std::string_view name, int16_t& failed) {
  std::string why;
  DeleteFile(host, name, failed, why);
}

void DeleteFile(const Host& host, std::string_view name, int16_t& failed, std::string& why) {
  why.clear();
  try {
    std::string hostPath = ResolveDosPath(host, name);
    if (FileExistsPrim(host.files, hostPath) != kTrue) {
      failed = kTrue;
      return;
    }
    why = RefusesDelete(host.files, hostPath);
    if (!why.empty()) {
      failed = kTrue;
      return;
    }
    // A link at the name goes as a link, never its target.
    Folder::OfFile(host.files, hostPath).Remove(BaseName(hostPath));
  } catch (const ProgramError& error) {
    failed = kTrue;
    why = error.detail().empty() ? error.what() : error.detail();
  } catch (const std::exception& error) {
    failed = kTrue;
    why = error.what();
  }
}

}  // namespace lorvant
