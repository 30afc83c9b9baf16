#include "system/held_open_elsewhere.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

namespace lorvant {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
  }
  return true;
}

// The descriptors of one process, each looked at through its /proc link (which stat follows
// to the open file, even a deleted one).
bool ProcessHolds(const std::string& pid, dev_t dev, ino_t ino) {
  const std::string fdDir = "/proc/" + pid + "/fd";
  DirPtr dir(::opendir(fdDir.c_str()));
  if (!dir) return false;  // gone, or not ours to look at
  const int dirFd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsNumber(entry->d_name)) continue;
    struct stat st;
    if (::fstatat(dirFd, entry->d_name, &st, 0) == 0 && st.st_dev == dev && st.st_ino == ino) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool HeldOpenElsewhere(dev_t dev, ino_t ino) {
  DirPtr proc(::opendir("/proc"));
  if (!proc) return false;
  const std::string self = std::to_string(::getpid());
  while (const dirent* entry = ::readdir(proc.get())) {
    if (!IsNumber(entry->d_name) || self == entry->d_name) continue;
    if (ProcessHolds(entry->d_name, dev, ino)) return true;
  }
  return false;
}

}  // namespace lorvant
