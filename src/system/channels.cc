#include "system/channels.h"

namespace lorvant {

File& ChannelTable::Open(int channel, const std::string& hostPath, OpenKind kind, Access access,
                         mode_t createMode) {
  Close(channel);
  File file = File::Open(hostPath, kind, access, createMode);
  File& slot = files_[channel];
  slot = std::move(file);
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
