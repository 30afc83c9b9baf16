// The removal of a big file off the purge's way: its name goes at once, where the purge
// removes it, and its last descriptor is closed on the release thread (file_host.h).
#pragma once

#include <string>

#include "errors/quiet_file_ops.h"
#include "system/folder.h"
#include "system/host.h"

namespace lorvant {

// DeleteFile (quiet_file_ops.h), with the file held open for reading across the removal
// and released in the background.
void DeleteBigFile(const Host& host, const std::string& hostPath, int16_t& failed);
// The same; why gets the reason in words when a file that is there was not deleted.
void DeleteBigFile(const Host& host, const std::string& hostPath, int16_t& failed,
                   std::string& why);

}  // namespace lorvant
