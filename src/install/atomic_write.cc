#include "install/atomic_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/folder.h"
#include "system/program_error.h"

namespace lorvant {
namespace {

// Closes and removes the temporary file unless the rename took it.
class TempFile {
 public:
  TempFile(const Folder& folder, const std::string& prefix) : folder_(folder) {
    fd_ = folder_.CreateTemp(prefix, 0600, &name_);
  }
  ~TempFile() {
    if (renamed_) return;
    try {
      fd_ = UniqueFd();
      folder_.Remove(name_);
    } catch (const ProgramError&) {
      // Nothing more to do on the way out.
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void WriteAll(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_.get(), data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowErrno(errno, "write", fd_.path());
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void Commit(const std::string& target) {
    if (::fchmod(fd_.get(), 0644) != 0) ThrowErrno(errno, "fchmod", fd_.path());
    fd_.Sync();
    fd_.Close();
    folder_.Rename(name_, folder_, target);
    renamed_ = true;
  }

 private:
  const Folder& folder_;
  UniqueFd fd_;
  std::string name_;
  bool renamed_ = false;
};

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view contents) {
  Folder folder = Folder::OfFile(path);
  const std::string name = BaseName(path);
  // The rename replaces a link at the name; it never writes through one.
  TempFile temp(folder, "." + name + ".");
  temp.WriteAll(contents);
  temp.Commit(name);
  folder.Sync();
}

}  // namespace lorvant
