#include "commit/background_release.h"

#include <exception>

namespace lorvant {

void DeleteBigFile(const Environment& env, const std::string& hostPath, int16_t& failed) {
  std::string why;
  DeleteBigFile(env, hostPath, failed, why);
}

void DeleteBigFile(const Environment& env, const std::string& hostPath, int16_t& failed,
                   std::string& why) {
  UniqueFd held;
  try {
    held = Folder::OfFile(hostPath).OpenForRead(BaseName(hostPath));
  } catch (const std::exception&) {
    // Not to be had for reading (a link, say): removed as it is, if it can be.
  }
  DeleteFile(env, hostPath, failed, why);
  ReleaseInBackground(std::move(held));
}

}  // namespace lorvant
