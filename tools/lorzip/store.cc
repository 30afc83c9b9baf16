/*
 * Adds a file to a ZIP archive in steps that each depend on the one before, with StoreInArchive
 * setting their order. The source is opened and its stat taken once; that descriptor and stat then
 * serve the compression, the check and the removal. libzip pulls the deflated data while the
 * archive is closed, and the DeflateTotals filled on the way are what VerifyEntry later compares
 * the archive with. A step that fails throws Failure, which skips the later ones, so neither the
 * rename nor the removal can follow a failed check.
 */
#include "store.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "deflate_source.h"
#include "disk.h"
#include "entry_name.h"
#include "failure.h"
#include "thread_count.h"
#include "verify.h"

namespace lorzip {
namespace {

// The stat is taken from the open descriptor, not from the path, so the two describe the same file
// even if the name is given to another one meanwhile.
struct Source {
  std::string path;
  UniqueFd fd;
  struct stat st {};
};

// st counts only when exists is true. It serves to tell the archive from the source and to carry
// the old mode over to the new archive.
struct OldArchive {
  bool exists = false;
  struct stat st {};
};

// An open libzip archive, discarded (nothing written) unless Close() succeeded.
class ZipHandle {
 public:
  explicit ZipHandle(zip_t* za) : za_(za) {}
  ~ZipHandle() {
    if (za_ != nullptr) zip_discard(za_);
  }
  ZipHandle(const ZipHandle&) = delete;
  ZipHandle& operator=(const ZipHandle&) = delete;
  zip_t* get() const { return za_; }
  bool Close() {
    // A failed zip_close leaves the handle valid, so za_ is kept: WriteArchive still reads the
    // error text from it and the destructor discards it. After a success libzip has freed it, and
    // za_ must become null or it would be freed twice.
    if (zip_close(za_) != 0) return false;
    za_ = nullptr;
    return true;
  }

 private:
  zip_t* za_;
};

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into a string before zip_error_fini, which may free the text.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

void OpenSource(const std::string& file, Source* src) {
  src->path = file;
  const std::string cause = OpenSource(file, &src->fd);
  if (cause == "is not a regular file" || cause == "is a directory") {
    throw Failure(ExitCode::kSourceFile, file + ": not a regular file");
  }
  if (!cause.empty()) throw Failure(ExitCode::kSourceFile, "cannot open " + file + ": " + cause);
  if (int err = StatOpen(src->fd.get(), &src->st)) {
    throw Failure(ExitCode::kSourceFile, "cannot open " + file + ": " + ErrnoText(err));
  }
}

OldArchive InspectArchive(const std::string& archive, const Source& src) {
  OldArchive old;
  // The archive's own name: a symbolic link there is refused, never followed.
  bool missing = false;
  const std::string cause = StatNoLink(archive, &old.st, &missing);
  if (missing) return old;  // a new archive
  if (!cause.empty()) {
    throw Failure(ExitCode::kArchiveUnusable, "cannot open " + archive + ": " + cause);
  }
  old.exists = true;
  if (S_ISLNK(old.st.st_mode)) {
    throw Failure(ExitCode::kArchiveUnusable, archive + ": a symbolic link; it is not followed");
  }
  if (!S_ISREG(old.st.st_mode)) {
    throw Failure(ExitCode::kArchiveUnusable, archive + ": not a regular file");
  }
  // Device and inode are compared instead of names, so a hard link to the archive under another
  // name is caught too.
  if (old.st.st_dev == src.st.st_dev && old.st.st_ino == src.st.st_ino) {
    throw Failure(ExitCode::kUsage, archive + " and " + src.path + " are the same file");
  }
  return old;
}

// The temporary file starts as a byte-for-byte copy of the old archive (or empty), so that
// libzip's own replace-by-rename only ever replaces the temporary file.
void PrepareTemp(TempFile* tmp, const std::string& archive, const OldArchive& old) {
  const std::string cause = tmp->CreateBeside(archive);
  if (!cause.empty()) {
    throw Failure(ExitCode::kWriteFailed,
                  "cannot create a temporary file beside " + archive + ": " + cause);
  }
  if (old.exists) {
    UniqueFd in;
    const std::string openCause = OpenNoLink(archive, &in);
    if (!openCause.empty()) {
      throw Failure(ExitCode::kArchiveUnusable, "cannot read " + archive + ": " + openCause);
    }
    // Tells which side of the copy failed: the temporary file gives kWriteFailed, the old archive
    // kArchiveUnusable.
    bool writeFailed = false;
    int err = CopyContents(in.get(), tmp->fd(), &writeFailed);
    if (err != 0 && writeFailed) {
      throw Failure(ExitCode::kWriteFailed, "cannot write " + tmp->path() + ": " + ErrnoText(err));
    }
    if (err != 0) {
      throw Failure(ExitCode::kArchiveUnusable, "cannot read " + archive + ": " + ErrnoText(err));
    }
  }
  // Closed before libzip opens the file by its path, and checked because a write error may show
  // only at close.
  const std::string closeCause = tmp->CloseFd();
  if (!closeCause.empty()) {
    throw Failure(ExitCode::kWriteFailed, "cannot write " + tmp->path() + ": " + closeCause);
  }
}

zip_t* OpenForUpdate(const std::string& tmpPath, const std::string& archive,
                     const OldArchive& old) {
  int code = 0;
  // An old archive's copy must open as a valid ZIP, so no flag is given. For a new one,
  // ZIP_TRUNCATE starts afresh from the empty file that already exists.
  zip_t* za = zip_open(tmpPath.c_str(), old.exists ? 0 : ZIP_TRUNCATE, &code);
  if (za == nullptr) {
    throw Failure(old.exists ? ExitCode::kArchiveUnusable : ExitCode::kWriteFailed,
                  "cannot open " + archive + ": " + ZipErrorText(code));
  }
  return za;
}

void AddSource(zip_t* za, const Source& src, const std::string& name, const StoreRequest& request,
               DeflateTotals* totals) {
  const bool maxCompression = request.maxCompression;
  auto fail = [&](const std::string& why) {
    throw Failure(ExitCode::kInternal, "cannot add " + src.path + ": " + why);
  };
  // Exactly the length seen at the start: a file that changes meanwhile fails the check.
  DeflateSourceOptions options;
  // Only lent: Source keeps ownership. libzip reads the data in zip_close, so src and totals must
  // outlive that call, not just this function.
  options.fd = src.fd.get();
  options.st = src.st;
  options.level = maxCompression ? 9 : kDefaultLevel;
  options.threads = CompressionThreads();
  options.dropCache = request.move;
  options.deflate = request.deflate;
  zip_source_t* source = NewDeflateSource(za, options, totals);
  if (source == nullptr) fail(zip_strerror(za));
  zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_GUESS);
  // zip_file_add takes over the source only when it succeeds; after a failure it is still ours to
  // free. Later failures leave it to the archive handle.
  if (index < 0) {
    zip_source_free(source);
    fail(zip_strerror(za));
  }
  // The data comes deflated already: libzip stores it as it is.
  if (zip_set_file_compression(za, index, ZIP_CM_DEFLATE, maxCompression ? 9 : 0) != 0 ||
      zip_file_set_mtime(za, index, src.st.st_mtime, 0) != 0) {
    fail(zip_strerror(za));
  }
}

// Builds the new archive in the temporary file; returns the name the file is stored under.
std::string WriteArchive(const StoreRequest& request, const Source& src, const TempFile& tmp,
                         const OldArchive& old, zip_int64_t* entries, DeflateTotals* totals) {
  // The name is chosen and the entries are counted before AddSource, since libzip counts an added
  // entry at once. An archive of 3 entries thus gives 4, the number VerifyEntry expects.
  ZipHandle za(OpenForUpdate(tmp.path(), request.archive, old));
  std::string name = DistinctEntryName(za.get(), BaseName(request.file));
  *entries = zip_get_num_entries(za.get(), 0) + 1;
  AddSource(za.get(), src, name, request, totals);
  // The blocks are deflated during this call, so a block that fails its check shows up as a failed
  // close. failedCheck is therefore looked at first; otherwise it would be reported as a write
  // error.
  if (!za.Close()) {
    if (!totals->failedCheck.empty()) {
      throw Failure(ExitCode::kVerifyFailed,
                    "check of " + request.archive + " failed: " + totals->failedCheck);
    }
    throw Failure(ExitCode::kWriteFailed,
                  "cannot write " + request.archive + ": " + zip_strerror(za.get()));
  }
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100640
  // becomes 0640.
  mode_t mode = old.exists ? (old.st.st_mode & 07777) : NewFileMode();
  // libzip replaced the temporary file by a rename: its mode is set through a descriptor.
  const std::string cause = SetModeAndFsync(tmp.path(), mode);
  if (!cause.empty()) {
    throw Failure(ExitCode::kWriteFailed, "cannot flush " + tmp.path() + " to disk: " + cause);
  }
  return name;
}

void Install(TempFile* tmp, const std::string& archive) {
  const std::string path = tmp->path();
  bool renamed = false;
  const std::string cause = tmp->Install(archive, &renamed);
  // Without the rename, the old archive is still in place. With it, the new archive is in place
  // and only the folder's flush failed; that throws too, so the source is not removed.
  if (!renamed) {
    throw Failure(ExitCode::kWriteFailed,
                  "cannot rename " + path + " to " + archive + ": " + cause);
  }
  if (!cause.empty()) {
    throw Failure(ExitCode::kWriteFailed,
                  "cannot flush the folder of " + archive + " to disk: " + cause);
  }
}

// Removes the file only if its name still stands for the file that was stored.
void RemoveSource(const Source& src) {
  bool replaced = false;
  const std::string cause = RemoveIfStill(src.path, src.st, &replaced);
  // The new archive is already installed here, so either failure leaves the file in two places,
  // never in none.
  if (replaced) {
    throw Failure(ExitCode::kNotRemoved,
                  src.path + " was replaced while it was stored; it is left in place");
  }
  if (!cause.empty()) {
    throw Failure(ExitCode::kNotRemoved, "stored, but cannot remove " + src.path + ": " + cause);
  }
}

}  // namespace

StoreResult StoreInArchive(const StoreRequest& request) {
  Source src;
  OpenSource(request.file, &src);
  OldArchive old = InspectArchive(request.archive, src);
  TempFile tmp;
  PrepareTemp(&tmp, request.archive, old);

  StoreResult result;
  result.size = src.st.st_size;
  zip_int64_t entries = 0;
  DeflateTotals totals;
  result.entryName = WriteArchive(request, src, tmp, old, &entries, &totals);
  VerifiedEntry verified =
      VerifyEntry(tmp.path(), result.entryName, src.fd.get(), result.size, entries, totals);
  result.compressedSize = verified.compressedSize;
  result.crc = verified.crc;
  result.index = verified.index;
  // The stat was taken of the temporary file. A rename keeps device and inode, so it still
  // identifies the archive after Install.
  result.archive = verified.archive;
  result.source = src.st;
  Install(&tmp, request.archive);
  if (request.move) RemoveSource(src);
  return result;
}

}  // namespace lorzip
