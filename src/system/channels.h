// Numbered file channels, as the program uses them: each phase opens its files on fixed
// numbers, and "close all files" closes every one of them.
#pragma once

#include <map>
#include <string>

#include "system/file.h"

namespace lorvant {

enum Channel : int {
  kTextResourceChannel = 1,
  kOptionsChannel = 2,
  kNodeChannel = 3,
  kErrorLogChannel = 4,
  kPcbDatChannel = 5,
  kLogChannel = 6,
  kNewChannel = 7,
  kOldChannel = 8,
};

class ChannelTable {
 public:
  // Closes the channel if open, then opens hostPath on it. Throws ProgramError.
  File& Open(int channel, const std::string& hostPath, OpenKind kind, Access access,
             mode_t createMode = 0666);
  File* Get(int channel);  // nullptr when not open
  bool IsOpen(int channel) const;
  void Close(int channel);  // checked close; an unopened channel does nothing
  // Closes every channel; never throws (used on the way out too).
  void CloseAll() noexcept;

 private:
  std::map<int, File> files_;
};

}  // namespace lorvant
