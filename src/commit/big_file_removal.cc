#include "commit/big_file_removal.h"

#include <exception>

namespace lorvant {

void DeleteBigFile(const Host& host, const std::string& hostPath, int16_t& failed) {
  std::string why;
  DeleteBigFile(host, hostPath, failed, why);
}

void DeleteBigFile(const Host& host, const std::string& hostPath, int16_t& failed,
                   std::string& why) {
  UniqueFd held;
  try {
    held = Folder::OfFile(host.files, hostPath).OpenForRead(BaseName(hostPath));
  } catch (const std::exception&) {
    // Not to be had for reading (a link, say): removed as it is, if it can be.
  }
  DeleteFile(host, hostPath, failed, why);
  host.files.ReleaseInBackground(std::move(held));
}

}  // namespace lorvant
