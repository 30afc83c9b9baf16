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
  // Files are opened through files (file_host.h), which outlives the table.
  explicit ChannelTable(const FileHost& files) : host_(files) {}

  // A dry run: nothing opened through the table writes to disk. An open for output or for
  // appending gets the null device, which takes everything and keeps nothing; a binary open
  // gets the file for reading only, or the null device (an empty file) where the file is
  // missing, as a real run would find the file it creates empty. Input opens are unchanged.
  void WriteNothing(bool on) { writeNothing_ = on; }

  // Closes the channel if open, then opens hostPath on it. Throws ProgramError.
  File& Open(int channel, const std::string& hostPath, OpenKind kind, Access access,
             mode_t createMode = 0666);
  // The null device on channel, opened as kind: what is written to it is gone.
  File& OpenNullDevice(int channel, OpenKind kind);
  File* Get(int channel);  // nullptr when not open
  bool IsOpen(int channel) const;
  void Close(int channel);  // checked close; an unopened channel does nothing
  // Closes every channel; never throws (used on the way out too).
  void CloseAll() noexcept;

 private:
  File OpenFile(const std::string& hostPath, OpenKind kind, Access access, mode_t createMode) const;

  const FileHost& host_;
  std::map<int, File> files_;
  bool writeNothing_ = false;
};

}  // namespace lorvant
