/*
 * Carries lorzip's file operations over to the shared folder and disk layer, all through the
 * single FileHost that Files() holds. Calls on paths walk to the folder, work on the base name
 * there and run inside Caught, which turns a ProgramError into the returned text. Calls on
 * descriptors go straight to the Disk and pass its errno value back, with the read and write loops
 * retrying after EINTR.
 */
#include "disk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "system/disk.h"
#include "system/file_host.h"
#include "system/folder.h"
#include "system/program_error.h"

namespace lorzip {
namespace {

using lorvant::BaseName;
using lorvant::Folder;
using lorvant::ProgramError;

// lorzip's files on the host's own disk, until its run takes them from its main.
lorvant::FileHost& Files() {
  // Built on first use and kept until the process ends, so every call below works on the same
  // Disk.
  static lorvant::FileHost files(lorvant::PosixDiskInstance());
  return files;
}

std::string Cause(const ProgramError& error) {
  return error.detail().empty() ? error.what() : error.detail();
}

// Runs step, returning "" or the cause of the ProgramError it threw.
template <typename Step>
std::string Caught(Step step) {
  try {
    step();
    return "";
  } catch (const ProgramError& error) {
    return Cause(error);
  }
}

}  // namespace

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  // Cleared before the close, so that a close that fails is not tried again by the destructor on a
  // number that may by then belong to another file.
  fd_ = -1;
  return Files().disk().Close(fd);
}

TempFile::TempFile() = default;
TempFile::~TempFile() = default;

std::string TempFile::CreateBeside(const std::string& path) {
  return Caught([&] {
    file_ =
        std::make_unique<lorvant::TempFile>(Folder::OfFile(Files(), path), BaseName(path) + ".");
  });
}

// path and fd can be asked at any time and answer "" and -1 while there is no file; CloseFd and
// Install need a CreateBeside that succeeded.
std::string TempFile::path() const { return file_ ? file_->path() : ""; }
int TempFile::fd() const { return file_ ? file_->fd().get() : -1; }

std::string TempFile::CloseFd() {
  return Caught([&] { file_->Close(); });
}

std::string TempFile::Install(const std::string& target, bool* renamed) {
  *renamed = false;
  std::string cause = Caught([&] {
    file_->folder().Rename(file_->name(), Folder::OfFile(Files(), target), BaseName(target));
  });
  if (!cause.empty()) return cause;
  // Keep comes only after the rename has worked: until then the temporary file is still to be
  // removed with this object. From here on a failed flush returns its cause with *renamed true,
  // since the target has already been replaced.
  file_->Keep();
  *renamed = true;
  return Caught([&] { Folder::OfFile(Files(), target).Sync(); });
}

int CopyContents(int from, int to, bool* writeFailed) {
  lorvant::Disk& disk = Files().disk();
  std::vector<char> buffer(1 << 16);
  int64_t offset = 0;
  *writeFailed = false;
  for (;;) {
    std::size_t got = 0;
    const int err = disk.ReadAt(from, offset, buffer.data(), buffer.size(), &got);
    // offset has not moved, so the same stretch is read again.
    if (err == EINTR) continue;
    if (err != 0) return err;
    if (got == 0) return 0;
    offset += static_cast<int64_t>(got);
    if (const int writeErr = WriteAll(to, std::string_view(buffer.data(), got))) {
      *writeFailed = true;
      return writeErr;
    }
  }
}

int ReadExactly(int fd, unsigned char* buffer, std::size_t n, uint64_t offset) {
  lorvant::Disk& disk = Files().disk();
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    const int err =
        disk.ReadAt(fd, static_cast<int64_t>(offset + done), buffer + done, n - done, &got);
    if (err == EINTR) continue;
    if (err != 0) return err;
    // The file ended before n bytes. Without this the loop would never finish, as done would stop
    // growing.
    if (got == 0) return EIO;
    done += got;
  }
  return 0;
}

int StatOpen(int fd, struct stat* st) { return Files().disk().StatOpen(fd, st); }
int Duplicate(int fd, int* copy) { return Files().disk().Duplicate(fd, copy); }

int WriteAll(int fd, std::string_view data) {
  lorvant::Disk& disk = Files().disk();
  while (!data.empty()) {
    std::size_t put = 0;
    const int err = disk.Write(fd, data.data(), data.size(), &put);
    if (err == EINTR) continue;
    if (err != 0) return err;
    // A write that takes nothing without an error is reported as a full disk; going round again
    // could loop for ever.
    if (put == 0) return ENOSPC;
    data.remove_prefix(put);
  }
  return 0;
}

std::string OpenSource(const std::string& path, UniqueFd* fd) {
  // Release passes the descriptor from the folder layer's owner to lorzip's, so that just one of
  // them closes it.
  return Caught(
      [&] { fd->Reset(Folder::OfFile(Files(), path).OpenFollowing(BaseName(path)).Release()); });
}

std::string OpenNoLink(const std::string& path, UniqueFd* fd) {
  return Caught(
      [&] { fd->Reset(Folder::OfFile(Files(), path).OpenForRead(BaseName(path)).Release()); });
}

std::string StatNoLink(const std::string& path, struct stat* st, bool* missing) {
  *missing = false;
  return Caught([&] {
    Folder folder;
    try {
      folder = Folder::OfFile(Files(), path);
    } catch (const ProgramError& error) {
      if (error.code() != lorvant::kPathNotFound) throw;
      *missing = true;  // and so is the folder: the temporary file beside it says so
      return;
    }
    // Asked before Stat, so that a name with nothing behind it sets *missing instead of coming
    // back as a failure.
    if (folder.Kind(BaseName(path)) == lorvant::EntryKind::kMissing) {
      *missing = true;
      return;
    }
    *st = folder.Stat(BaseName(path));
  });
}

std::string SetModeAndFsync(const std::string& path, mode_t mode) {
  return Caught([&] {
    lorvant::UniqueFd file = Folder::OfFile(Files(), path).OpenForRead(BaseName(path));
    file.SetMode(mode);
    file.Sync();
    // Closed here rather than by the destructor, so that a ProgramError from it reaches Caught.
    file.Close();
  });
}

std::string RemoveIfStill(const std::string& path, const struct stat& st, bool* replaced) {
  *replaced = false;
  return Caught([&] {
    const Folder folder = Folder::OfFile(Files(), path);
    const struct stat now = folder.Stat(BaseName(path));
    // Device and inode together identify the file: another file put under the same name since st
    // was taken differs in them and is left alone.
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      *replaced = true;
      return;
    }
    folder.Remove(BaseName(path));
    try {
      folder.Sync();
    } catch (const ProgramError&) {
      // If this fails, a crash may bring the file back: harmless.
    }
  });
}

mode_t NewFileMode() {
  // The umask can only be read by setting it, so it is 0 for a moment for the whole process: call
  // this while no other thread creates files. A umask of 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace lorzip
