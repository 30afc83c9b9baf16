// The host part of a run: what the program finds on the machine it runs on (the environment,
// the clock, the files on the disk and the DOS-style file channels) and the program's own
// place on it. Created in main
// and handed to the code that reaches the host; a test builds one with its own clock.
#pragma once

#include <string>

#include "system/channels.h"
#include "system/clock.h"
#include "system/environment.h"
#include "system/file_host.h"
#include "system/read_only_disk.h"

namespace lorvant {

struct Host {
  Environment env;
  Clock* clock = nullptr;  // not owned
  // The disk a dry run puts in place of the host's for its purge (it refuses every change);
  // it outlives the run's files, which may have been opened through it.
  ReadOnlyDisk dryRunDisk{PosixDiskInstance()};
  // The disk, the held folders and the release thread of the run's files; the channels'
  // files are opened through it.
  FileHost files{PosixDiskInstance()};
  ChannelTable channels{files};
  std::string programPath;   // the host path of the running lorpurge (lorzip sits beside it)
  int interruptShields = 0;  // while above 0, a noted signal waits (system/interrupt.h)
};

}  // namespace lorvant
