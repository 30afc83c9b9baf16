// lorzip's file access, on the program's file boundary (src/system/disk.h, folder.h): every
// open, create, rename, delete, stat and flush goes through the Disk of the run, folders are
// walked as the folder seam walks them, and a temporary file is the seam's TempFile. The
// calls on paths return the cause of a failure in words ("" when they succeed); the calls on
// descriptors return an errno value (0 on success). libzip itself still opens the temporary
// archive by its name (zip_open) and replaces it by a rename of its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace lorvant {
class TempFile;
}

namespace lorzip {

// A descriptor of the Disk of the run, closed when it goes.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int Close();  // errno of close(), or 0
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }

 private:
  int fd_;
};

// A file created beside another one (same folder, so that a rename can replace it), removed
// when this object goes away unless it was installed.
class TempFile {
 public:
  TempFile();
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::string CreateBeside(const std::string& path);  // path + ".XXXXXX", empty, mode 0600
  std::string path() const;
  int fd() const;
  std::string CloseFd();
  // Renames the file to the name of target (in its folder) and flushes the folder; *renamed
  // tells whether the rename was made when the flush failed.
  std::string Install(const std::string& target, bool* renamed);

 private:
  std::unique_ptr<lorvant::TempFile> file_;
};

// Copies all of from (from its start) to the end of to. *writeFailed tells whether a failure
// was in writing (a full disk, say) rather than in reading.
int CopyContents(int from, int to, bool* writeFailed);

// Reads exactly n bytes at offset: 0, the errno of a failed read, or EIO when the file ends
// first (it was cut short while it was being stored).
int ReadExactly(int fd, unsigned char* buffer, std::size_t n, uint64_t offset);

int StatOpen(int fd, struct stat* st);
int Duplicate(int fd, int* copy);
// Every byte of data to fd (lorzip's report descriptor).
int WriteAll(int fd, std::string_view data);

// Opens the file to store for reading (a link the sysop made is followed as the folder seam
// allows); only a regular file.
std::string OpenSource(const std::string& path, UniqueFd* fd);
// Opens an existing file (an archive) for reading, never through a symbolic link at its name.
std::string OpenNoLink(const std::string& path, UniqueFd* fd);
// What stands at path, a link not followed: *missing when nothing does.
std::string StatNoLink(const std::string& path, struct stat* st, bool* missing);
// Gives the regular file at path the permission bits mode and flushes it to disk, through a
// descriptor opened without following a link at the name.
std::string SetModeAndFsync(const std::string& path, mode_t mode);
// Deletes path (never through a link) and flushes its folder, if the name still stands for
// the file with the device and inode of st; *replaced when it does not.
std::string RemoveIfStill(const std::string& path, const struct stat& st, bool* replaced);

// The permission bits a new file gets from the process's umask (0666 & ~umask).
mode_t NewFileMode();

}  // namespace lorzip
