#include "system/channels.h"

#include <fcntl.h>

#include <cerrno>

#include "system/program_error.h"

namespace lorvant {

namespace {

// The null device on a descriptor of its own; the folder seam takes regular files only. It
// is no file of the run's disk: what a dry run writes there is gone, so it is opened on the
// host's own disk, past the dry run's read-only one.
File NullDevice(OpenKind kind) {
  Disk& host = PosixDiskInstance();
  int fd = -1;
  if (const int err = host.OpenForWrite(kHere, kNullDevice, O_RDWR, 0, &fd)) {
    ThrowErrno(err, "open", kNullDevice);
  }
  return File::FromDescriptor(fd, kNullDevice, kind, host);
}

}  // namespace

File ChannelTable::OpenFile(const std::string& hostPath, OpenKind kind, Access access,
                            mode_t createMode) const {
  if (!writeNothing_ || kind == OpenKind::kInput) {
    return File::Open(host_, hostPath, kind, access, createMode);
  }
  if (kind != OpenKind::kBinary) return NullDevice(kind);
  try {
    return File::Open(host_, hostPath, OpenKind::kInput, Access::kRead);
  } catch (const ProgramError& error) {
    if (error.code() != kFileNotFound) throw;
    return NullDevice(OpenKind::kInput);
  }
}

File& ChannelTable::Open(int channel, const std::string& hostPath, OpenKind kind, Access access,
                         mode_t createMode) {
  Close(channel);
  File file = OpenFile(hostPath, kind, access, createMode);
  File& slot = files_[channel];
  slot = std::move(file);
  return slot;
}

File& ChannelTable::OpenNullDevice(int channel, OpenKind kind) {
  Close(channel);
  File& slot = files_[channel];
  slot = NullDevice(kind);
  return slot;
}

File* ChannelTable::Get(int channel) {
  auto it = files_.find(channel);
  return it == files_.end() ? nullptr : &it->second;
}

bool ChannelTable::IsOpen(int channel) const {
  auto it = files_.find(channel);
  return it != files_.end() && it->second.IsOpen();
}

void ChannelTable::Close(int channel) {
  auto it = files_.find(channel);
  if (it == files_.end()) return;
  // Off the table first: a failed close still leaves the channel free.
  File file = std::move(it->second);
  files_.erase(it);
  file.Close();
}

void ChannelTable::CloseAll() noexcept {
  std::map<int, File> open;
  open.swap(files_);
  for (auto& [channel, file] : open) {
    try {
      file.Close();
    } catch (...) {
      // On the way out there is nobody left to tell; the descriptor is gone either way.
    }
  }
}

}  // namespace lorvant
