#include "install/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace lorvant {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

// Closes and removes the temporary file unless the rename took it.
class TempFile {
 public:
  explicit TempFile(std::string pattern) : path_(std::move(pattern)) {
    fd_ = mkstemp(path_.data());
    if (fd_ < 0) Fail("cannot create a temporary file like", path_);
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!renamed_) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void WriteAll(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("cannot write", path_);
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void Commit(const std::string& target) {
    if (fchmod(fd_, 0644) != 0) Fail("cannot set the mode of", path_);
    if (fsync(fd_) != 0) Fail("cannot flush", path_);
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) Fail("cannot close", path_);
    if (rename(path_.c_str(), target.c_str()) != 0) Fail("cannot rename onto", target);
    renamed_ = true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool renamed_ = false;
};

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) Fail("cannot open the folder", folder);
  const int rc = fsync(fd);
  close(fd);
  if (rc != 0) Fail("cannot flush the folder", folder);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view contents) {
  std::filesystem::path target(path);
  const std::string folder =
      target.has_parent_path() ? target.parent_path().string() : std::string(".");
  TempFile temp(folder + "/." + target.filename().string() + ".XXXXXX");
  temp.WriteAll(contents);
  temp.Commit(path);
  SyncFolder(folder);
}

}  // namespace lorvant
