// libzip on the file boundary: the one set of handles through which the programs use libzip
// (lorpurge's check of an archive and its restore, and lorzip). An archive is read and
// written through descriptors of a Disk (system/disk.h) that the caller opened through a
// Folder, never by a path of libzip's own: libzip opens no file, renames none and deletes
// none, so every read and write of an archive reaches the disk that the log's do (in tests,
// the fault disk and the crash disk too).
//
// Reading: ZipArchive::Read over an open regular file. Writing: ZipArchive::Update reads the
// old archive (if any) from one descriptor and writes the whole new archive to another, from
// its start, when Close() is called; making that file, flushing it and renaming it into place
// stay the caller's (lorzip makes it as a temporary file of the archive's folder).
#pragma once

#include <zip.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "system/folder.h"

namespace lorvant {

struct ZipDiscard {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// An entry of an archive opened for reading (zip_fopen_index), closed when it goes.
using ZipEntry = std::unique_ptr<zip_file_t, ZipFileClose>;

// An open archive, discarded (nothing written) when it goes unless Close() wrote it.
class ZipArchive {
 public:
  ZipArchive() = default;
  // Takes za; a null one is not open, for the reason openError.
  ZipArchive(zip_t* za, std::string openError) : za_(za), openError_(std::move(openError)) {}

  // The archive in file, an open regular file (its descriptor and disk) that the archive
  // owns from here on. flags: 0 or ZIP_CHECKCONS. When it is no archive or cannot be read,
  // the result is not open and openError() says why in libzip's words ("Not a zip
  // archive"; an empty file is none either).
  static ZipArchive Read(UniqueFd file, int flags = 0);
  // An archive to change: the one in old (as Read takes it), or a new empty one when old is
  // nullopt; Close() writes the whole new archive to output (an empty file open for
  // writing, owned from here on) and nothing else.
  static ZipArchive Update(std::optional<UniqueFd> old, UniqueFd output);

  bool open() const { return za_ != nullptr; }
  explicit operator bool() const { return open(); }
  zip_t* get() const { return za_.get(); }
  const std::string& openError() const { return openError_; }

  // Writes the changes (zip_close). False when that failed: the archive stays open, and
  // zip_strerror(get()) says why.
  bool Close();

  // The entry at index opened for reading (ZIP_FL_COMPRESSED: its stored data as it is);
  // null when it cannot be opened, with the archive's error set.
  ZipEntry OpenEntry(zip_uint64_t index, zip_flags_t flags = 0) const;

 private:
  std::unique_ptr<zip_t, ZipDiscard> za_;
  std::string openError_;
};

// A libzip source made of an object of the program (zip_source_function_create): libzip's
// commands go to Command, except ZIP_SOURCE_ERROR, answered from error(), and
// ZIP_SOURCE_FREE, which deletes the object; an exception thrown by Command goes to libzip as
// ZIP_ER_MEMORY, never into it.
class ZipSourceObject {
 public:
  virtual ~ZipSourceObject() { zip_error_fini(&error_); }
  ZipSourceObject(const ZipSourceObject&) = delete;
  ZipSourceObject& operator=(const ZipSourceObject&) = delete;

  // The source of object, which owns it from here on; null (the object gone) with *error set
  // when libzip has no memory for it.
  static zip_source_t* Make(std::unique_ptr<ZipSourceObject> object, zip_error_t* error);

 protected:
  ZipSourceObject() { zip_error_init(&error_); }
  virtual zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) = 0;
  // Sets the error that libzip is given (zipError, and the host's errno or 0) and returns -1.
  zip_int64_t Fail(int zipError, int sysError);
  zip_error_t* error() { return &error_; }

 private:
  static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_error_t error_;
};

// libzip's words for an error of its own.
std::string ZipErrorText(int zipErrorCode);

}  // namespace lorvant
