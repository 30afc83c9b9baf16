// The few disk operations lorzip needs around libzip: descriptors that close themselves, a
// temporary file that removes itself unless kept, copying, and flushing to disk. They return
// an errno value (0 on success) and leave the wording of failures to the caller.
#pragma once

#include <sys/types.h>

#include <string>

namespace lorzip {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int Close();  // errno of close(), or 0
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }

 private:
  int fd_;
};

// A file created beside another one (same folder, so that a rename can replace it), removed
// when this object goes away unless Keep() was called.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int CreateBeside(const std::string& path);  // path + ".XXXXXX", empty, mode 0600
  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }
  int CloseFd() { return fd_.Close(); }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
  UniqueFd fd_;
};

// Copies all of from (from its start) to the end of to. *writeFailed tells whether a failure
// was in writing (a full disk, say) rather than in reading.
int CopyContents(int from, int to, bool* writeFailed);

// Flushes the file at path, or the folder itself, to disk.
int FsyncPath(const std::string& path);

// Gives the regular file at path the permission bits mode and flushes it to disk, through a
// descriptor opened without following a link at the name (ELOOP for a link).
int SetModeAndFsync(const std::string& path, mode_t mode);

// Opens an existing archive for reading, never through a symbolic link at its name; -1 with
// errno (ELOOP for a link) otherwise.
int OpenArchiveForReading(const std::string& path);

// The permission bits a new file gets from the process's umask (0666 & ~umask).
mode_t NewFileMode();

}  // namespace lorzip
