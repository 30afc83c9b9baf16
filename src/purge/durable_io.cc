#include "purge/durable_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "system/program_error.h"

namespace lorvant {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void UniqueFd::Sync() {
  if (::fsync(fd_) != 0) ThrowErrno(errno, "fsync", path_);
}

void UniqueFd::Close() {
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) ThrowErrno(errno, "close", path_);
}

UniqueFd OpenFd(const std::string& hostPath, int flags, int mode) {
  int fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) ThrowErrno(errno, "open", hostPath);
  return UniqueFd(fd, hostPath);
}

std::string DirName(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string BaseName(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

void SyncDirectory(const std::string& dirHost) {
  UniqueFd dir = OpenFd(dirHost, O_RDONLY | O_DIRECTORY);
  dir.Sync();
  dir.Close();
}

void SyncPath(const std::string& hostPath) {
  UniqueFd file = OpenFd(hostPath, O_RDONLY);
  file.Sync();
  file.Close();
}

bool MakeDirectory(const std::string& dirHost) {
  if (::mkdir(dirHost.c_str(), 0755) == 0) return true;
  if (errno == EEXIST && IsDirectory(dirHost)) return false;
  ThrowErrno(errno, "mkdir", dirHost);
}

void RenameFile(const std::string& fromHost, const std::string& toHost) {
  if (::rename(fromHost.c_str(), toHost.c_str()) != 0) ThrowErrno(errno, "rename", fromHost);
}

void RemoveFile(const std::string& hostPath) {
  if (::unlink(hostPath.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, "unlink", hostPath);
}

void RemoveDirectory(const std::string& dirHost) {
  if (::rmdir(dirHost.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, "rmdir", dirHost);
}

bool PathExists(const std::string& hostPath) {
  struct stat st;
  return ::lstat(hostPath.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& hostPath) {
  struct stat st;
  return ::lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ListDirectory(const std::string& dirHost) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(dirHost.c_str());
  if (dir == nullptr) ThrowErrno(errno, "opendir", dirHost);
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) ThrowErrno(err, "readdir", dirHost);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

void WriteAll(const UniqueFd& out, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t written = ::write(out.get(), data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "write", out.path());
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
}

}  // namespace

int64_t AppendRange(const UniqueFd& in, int64_t from, const UniqueFd& out) {
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<char> buffer(kChunk);
  int64_t offset = from;
  for (;;) {
    ssize_t got = ::pread(in.get(), buffer.data(), kChunk, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "read", in.path());
    }
    if (got == 0) break;
    WriteAll(out, buffer.data(), static_cast<std::size_t>(got));
    offset += got;
  }
  return offset - from;
}

void CopyDurably(const std::string& sourceHost, const std::string& destHost) {
  UniqueFd in = OpenFd(sourceHost, O_RDONLY);
  UniqueFd out = OpenFd(destHost, O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0644);
  AppendRange(in, 0, out);
  out.Sync();
  out.Close();
  in.Close();
}

}  // namespace lorvant
