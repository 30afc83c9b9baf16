#include "lorzip/store.h"

#include <sys/stat.h>
#include <zip.h>

#include "lorzip/deflate_source.h"
#include "lorzip/entry_name.h"
#include "lorzip/verify.h"
#include "system/folder.h"
#include "zip/zip_archive.h"

namespace lorzip {
namespace {

using lorvant::BaseName;
using lorvant::Folder;
using lorvant::ProgramError;
using lorvant::UniqueFd;
using lorvant::ZipArchive;

struct Source {
  std::string path;
  Folder folder;
  UniqueFd fd;
  struct stat st {};
};

// The archive's place: its folder (held for the whole store; none when it is missing too),
// its name there, and what stands at that name.
struct Target {
  std::string path;
  std::string name;
  std::optional<Folder> folder;
  bool exists = false;
  struct stat st {};
};

// The permission bits a new file gets from the process's umask (0666 & ~umask).
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::optional<Stop> OpenSource(const lorvant::FileHost& files, const std::string& file,
                               Source* src) {
  src->path = file;
  try {
    src->folder = Folder::OfFile(files, file);
    src->fd = src->folder.OpenFollowing(BaseName(file));
    src->st = src->fd.Stat();
  } catch (const ProgramError& error) {
    if (error.detail() == "is not a regular file" || error.detail() == "is a directory") {
      return Stop{ExitCode::kSourceFile, file + ": not a regular file"};
    }
    return Stop{ExitCode::kSourceFile, "cannot open " + file + ": " + CauseOf(error)};
  }
  return std::nullopt;
}

std::optional<Stop> InspectArchive(const lorvant::FileHost& files, const std::string& archive,
                                   const Source& src, Target* target) {
  target->path = archive;
  target->name = BaseName(archive);
  // The archive's own name: a symbolic link there is refused, never followed.
  try {
    try {
      target->folder = Folder::OfFile(files, archive);
    } catch (const ProgramError& error) {
      if (error.code() != lorvant::kPathNotFound) throw;
      return std::nullopt;  // a new archive; the temporary file beside it says what is wrong
    }
    if (target->folder->Kind(target->name) == lorvant::EntryKind::kMissing) return std::nullopt;
    target->st = target->folder->Stat(target->name);
  } catch (const ProgramError& error) {
    return Stop{ExitCode::kArchiveUnusable, "cannot open " + archive + ": " + CauseOf(error)};
  }
  target->exists = true;
  if (S_ISLNK(target->st.st_mode)) {
    return Stop{ExitCode::kArchiveUnusable, archive + ": a symbolic link; it is not followed"};
  }
  if (!S_ISREG(target->st.st_mode)) {
    return Stop{ExitCode::kArchiveUnusable, archive + ": not a regular file"};
  }
  if (target->st.st_dev == src.st.st_dev && target->st.st_ino == src.st.st_ino) {
    return Stop{ExitCode::kUsage, archive + " and " + src.path + " are the same file"};
  }
  return std::nullopt;
}

// The new archive's file: a temporary file of the archive's folder (ARCHIVE.XXXXXX), and a
// descriptor of it for libzip to write to.
std::optional<Stop> MakeTemp(const lorvant::FileHost& files, const Target& target,
                             std::optional<lorvant::TempFile>* tmp, UniqueFd* output) {
  try {
    const Folder folder = target.folder ? *target.folder : Folder::OfFile(files, target.path);
    tmp->emplace(folder, target.name + ".");
    *output = (*tmp)->fd().Duplicate();
  } catch (const ProgramError& error) {
    return Stop{ExitCode::kWriteFailed,
                "cannot create a temporary file beside " + target.path + ": " + CauseOf(error)};
  }
  return std::nullopt;
}

// The archive to add to: the old one read as it stands, or a new one.
std::optional<Stop> OpenForUpdate(const Target& target, UniqueFd output, ZipArchive* za) {
  std::optional<UniqueFd> old;
  if (target.exists) {
    try {
      old = target.folder->OpenForRead(target.name);
    } catch (const ProgramError& error) {
      return Stop{ExitCode::kArchiveUnusable, "cannot read " + target.path + ": " + CauseOf(error)};
    }
  }
  *za = ZipArchive::Update(std::move(old), std::move(output));
  if (!*za) {
    return Stop{target.exists ? ExitCode::kArchiveUnusable : ExitCode::kWriteFailed,
                "cannot open " + target.path + ": " + za->openError()};
  }
  return std::nullopt;
}

std::optional<Stop> AddSource(zip_t* za, const Source& src, const std::string& name,
                              const StoreRequest& request, DeflateTotals* totals) {
  const bool maxCompression = request.maxCompression;
  auto failed = [&] {
    return Stop{ExitCode::kInternal, "cannot add " + src.path + ": " + zip_strerror(za)};
  };
  // Exactly the length seen at the start: a file that changes meanwhile fails the check.
  DeflateSourceOptions options;
  options.file = &src.fd;
  options.st = src.st;
  options.level = maxCompression ? 9 : kDefaultLevel;
  options.threads = request.threads;
  options.dropCache = request.move;
  options.deflate = request.deflate;
  zip_source_t* source = NewDeflateSource(za, options, totals);
  if (source == nullptr) return failed();
  zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    zip_source_free(source);
    return failed();
  }
  // The data comes deflated already: libzip stores it as it is.
  if (zip_set_file_compression(za, index, ZIP_CM_DEFLATE, maxCompression ? 9 : 0) != 0 ||
      zip_file_set_mtime(za, index, src.st.st_mtime, 0) != 0) {
    return failed();
  }
  return std::nullopt;
}

// Writes the new archive into the temporary file, gives it the archive's mode, flushes and
// closes it; *written gets what was written.
std::optional<Stop> WriteArchive(const StoreRequest& request, const Source& src,
                                 const Target& target, lorvant::TempFile& tmp, UniqueFd output,
                                 WrittenEntry* written) {
  ZipArchive za;
  if (auto stop = OpenForUpdate(target, std::move(output), &za)) return stop;
  written->name = DistinctEntryName(za.get(), BaseName(request.file));
  written->size = static_cast<uint64_t>(src.st.st_size);
  written->entries = zip_get_num_entries(za.get(), 0) + 1;
  DeflateTotals& totals = written->totals;
  if (auto stop = AddSource(za.get(), src, written->name, request, &totals)) return stop;
  if (!za.Close()) {
    if (totals.failedCheck) {
      return Stop{ExitCode::kVerifyFailed,
                  "check of " + request.archive + " failed: " + *totals.failedCheck};
    }
    return Stop{ExitCode::kWriteFailed,
                "cannot write " + request.archive + ": " + zip_strerror(za.get())};
  }
  const mode_t mode = target.exists ? (target.st.st_mode & 07777) : NewFileMode();
  try {
    tmp.fd().SetMode(mode);
    tmp.Sync();
    tmp.Close();
  } catch (const ProgramError& error) {
    return Stop{ExitCode::kWriteFailed,
                "cannot flush " + tmp.path() + " to disk: " + CauseOf(error)};
  }
  return std::nullopt;
}

std::optional<Stop> Install(lorvant::TempFile* tmp, const Target& target) {
  try {
    tmp->folder().Rename(tmp->name(), tmp->folder(), target.name);
  } catch (const ProgramError& error) {
    return Stop{ExitCode::kWriteFailed,
                "cannot rename " + tmp->path() + " to " + target.path + ": " + CauseOf(error)};
  }
  tmp->Keep();
  try {
    tmp->folder().Sync();
  } catch (const ProgramError& error) {
    return Stop{ExitCode::kWriteFailed,
                "cannot flush the folder of " + target.path + " to disk: " + CauseOf(error)};
  }
  return std::nullopt;
}

// Removes the file only if its name still stands for the file that was stored.
std::optional<Stop> RemoveSource(const Source& src) {
  const std::string name = BaseName(src.path);
  try {
    const struct stat now = src.folder.Stat(name);
    if (now.st_dev != src.st.st_dev || now.st_ino != src.st.st_ino) {
      return Stop{ExitCode::kNotRemoved,
                  src.path + " was replaced while it was stored; it is left in place"};
    }
    src.folder.Remove(name);
  } catch (const ProgramError& error) {
    return Stop{ExitCode::kNotRemoved,
                "stored, but cannot remove " + src.path + ": " + CauseOf(error)};
  }
  try {
    src.folder.Sync();
  } catch (const ProgramError&) {
    // If this fails, a crash may bring the file back: harmless.
  }
  return std::nullopt;
}

}  // namespace

std::optional<Stop> StoreInArchive(const StoreRequest& request, StoreResult* result) {
  Source src;
  const lorvant::FileHost& files = *request.files;
  if (auto stop = OpenSource(files, request.file, &src)) return stop;
  Target target;
  if (auto stop = InspectArchive(files, request.archive, src, &target)) return stop;
  std::optional<lorvant::TempFile> tmp;
  UniqueFd output;
  if (auto stop = MakeTemp(files, target, &tmp, &output)) return stop;

  WrittenEntry written;
  if (auto stop = WriteArchive(request, src, target, *tmp, std::move(output), &written)) {
    return stop;
  }
  VerifiedEntry verified;
  if (auto stop = VerifyEntry(tmp->folder(), tmp->name(), written, src.fd, &verified)) {
    return stop;
  }
  result->entryName = written.name;
  result->size = written.size;
  result->compressedSize = verified.compressedSize;
  result->crc = verified.crc;
  result->index = verified.index;
  result->archive = verified.archive;
  result->source = src.st;
  if (auto stop = Install(&*tmp, target)) return stop;
  if (request.move) return RemoveSource(src);
  return std::nullopt;
}

}  // namespace lorzip
