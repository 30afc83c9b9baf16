// Host file operations for the steps of a purge that must survive a crash: every call is
// checked, errno becomes a ProgramError (the program's error code, the operation and the
// path), and what has to be on disk is flushed there, the folder entries included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lorvant {

// An owned file descriptor, closed (unchecked) when it goes; Close() is the checked close.
class UniqueFd {
 public:
  UniqueFd() = default;
  UniqueFd(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  const std::string& path() const { return path_; }
  void Sync();   // fsync, checked
  void Close();  // close, checked

 private:
  int fd_ = -1;
  std::string path_;
};

// open(2) with O_CLOEXEC; throws ProgramError.
UniqueFd OpenFd(const std::string& hostPath, int flags, int mode = 0644);

// The folder of a host path ("." for a bare name) and its last component.
std::string DirName(const std::string& hostPath);
std::string BaseName(const std::string& hostPath);

// fsync of a folder, so that a rename or a new entry in it survives a crash.
void SyncDirectory(const std::string& dirHost);
// fsync of a file by its name.
void SyncPath(const std::string& hostPath);

// mkdir; true when it made the folder, false when it was there already.
bool MakeDirectory(const std::string& dirHost);
void RenameFile(const std::string& fromHost, const std::string& toHost);
// unlink and rmdir that treat a missing name as done.
void RemoveFile(const std::string& hostPath);
void RemoveDirectory(const std::string& dirHost);
bool PathExists(const std::string& hostPath);
bool IsDirectory(const std::string& hostPath);
bool IsRegularFile(const std::string& hostPath);
// The names in a folder (no "." and ".."), sorted.
std::vector<std::string> ListDirectory(const std::string& dirHost);

// Appends the bytes of in from offset from to its current end onto out; returns how many.
int64_t AppendRange(const UniqueFd& in, int64_t from, const UniqueFd& out);

// Copies source to a new file dest (which must not exist), flushed to disk.
void CopyDurably(const std::string& sourceHost, const std::string& destHost);

}  // namespace lorvant
