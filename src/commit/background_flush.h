// A flush to disk (fsync) of one file that runs on a thread of its own while the purge goes
// on with other work, such as the copy of the kept entries, and that is waited for where
// what it flushes must be on disk. The file is held by a descriptor of the flush's own from
// the start, so it may be renamed or closed elsewhere meanwhile.
#pragma once

#include <string>
#include <thread>

#include "commit/durable_io.h"

namespace lorvant {

class BackgroundFlush {
 public:
  BackgroundFlush() = default;
  // Waits for a flush still running; its outcome is then of no interest (the program is
  // leaving the step that needed it).
  ~BackgroundFlush();
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  // Starts flushing the file open on fd (which the caller keeps), named path for errors.
  // Throws ProgramError when no descriptor of its own can be had.
  void Start(Disk& disk, int fd, const std::string& path);
  // Waits until the file is on disk. A failed flush is tried once more here, and a second
  // failure throws ProgramError, so that a retried Finish() flushes again. Nothing to do when
  // no flush was started or it has finished already.
  void Finish();

 private:
  void Join();

  UniqueFd file_;  // open while a flush is under way
  std::thread thread_;
  int error_ = 0;  // errno of the flush on the thread, read after joining it
};

}  // namespace lorvant
