#include "zip/zip_archive.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

namespace lorvant {
namespace {

// A libzip source on descriptors of a Disk: an archive read from input (none: a new
// archive), and, when output is open, the new archive written there. Each command is one
// Disk call or a few (a read or write is retried while it is interrupted or short), and a
// failure goes to libzip with the host's errno, as libzip's own file sources give it.
class DiskSource : public ZipSourceObject {
 public:
  DiskSource(std::optional<UniqueFd> input, UniqueFd output)
      : input_(std::move(input)), output_(std::move(output)) {}

 private:
  zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) override {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        return Open();
      case ZIP_SOURCE_READ:
        return Read(data, len);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT:
        return Stat(data, len);
      case ZIP_SOURCE_SEEK:
        return Seek(&readAt_, size_, data, len);
      case ZIP_SOURCE_TELL:
        return readAt_;
      case ZIP_SOURCE_BEGIN_WRITE:
        return BeginWrite();
      case ZIP_SOURCE_WRITE:
        return Write(data, len);
      case ZIP_SOURCE_SEEK_WRITE:
        return Seek(&writeAt_, written_, data, len);
      case ZIP_SOURCE_TELL_WRITE:
        return writeAt_;
      case ZIP_SOURCE_COMMIT_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE:
        return 0;  // the file is the caller's to flush and rename, or to remove
      case ZIP_SOURCE_REMOVE:
        // An archive left without entries: lorzip never empties one, and the old archive
        // is not this source's to delete.
        return Fail(ZIP_ER_OPNOTSUPP, 0);
      case ZIP_SOURCE_ACCEPT_EMPTY:
        return 0;  // an empty file is no archive, as with libzip's own file sources
      case ZIP_SOURCE_SUPPORTS:
        return Supports();
      default:
        return Fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }

  zip_int64_t Supports() const {
    zip_int64_t commands =
        ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    if (output_.valid()) commands |= ZIP_SOURCE_SUPPORTS_WRITABLE;
    return commands;
  }

  // The status of the input: its size and time, or for a new archive the error by which
  // libzip's file sources say that there is no file yet.
  int StatInput(struct stat* st) {
    if (!input_) return Fail(ZIP_ER_READ, ENOENT);
    if (const int err = input_->disk().StatOpen(input_->get(), st)) return Fail(ZIP_ER_READ, err);
    return 0;
  }

  zip_int64_t Open() {
    struct stat st;
    if (StatInput(&st) != 0) return -1;
    size_ = st.st_size;
    readAt_ = 0;
    return 0;
  }

  zip_int64_t Stat(void* data, zip_uint64_t len) {
    zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, error());
    if (st == nullptr) return -1;
    struct stat host;
    if (StatInput(&host) != 0) return -1;
    zip_stat_init(st);
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    st->size = static_cast<zip_uint64_t>(host.st_size);
    st->mtime = host.st_mtime;
    return sizeof(zip_stat_t);
  }

  zip_int64_t Read(void* data, zip_uint64_t len) {
    if (!input_) return Fail(ZIP_ER_INTERNAL, 0);
    auto* out = static_cast<char*>(data);
    zip_uint64_t done = 0;
    while (done < len) {
      std::size_t got = 0;
      const int err = input_->disk().ReadAt(input_->get(), readAt_, out + done,
                                            static_cast<std::size_t>(len - done), &got);
      if (err == EINTR) continue;
      if (err != 0) return Fail(ZIP_ER_READ, err);
      if (got == 0) break;
      done += got;
      readAt_ += static_cast<int64_t>(got);
    }
    return static_cast<zip_int64_t>(done);
  }

  zip_int64_t BeginWrite() {
    if (written_ > 0) {  // a second attempt starts again from nothing
      if (const int err = output_.disk().Truncate(output_.get(), 0)) {
        return Fail(ZIP_ER_WRITE, err);
      }
    }
    writeAt_ = 0;
    written_ = 0;
    return 0;
  }

  zip_int64_t Write(const void* data, zip_uint64_t len) {
    const auto* in = static_cast<const char*>(data);
    zip_uint64_t done = 0;
    while (done < len) {
      std::size_t put = 0;
      const int err = output_.disk().WriteAt(output_.get(), writeAt_, in + done,
                                             static_cast<std::size_t>(len - done), &put);
      if (err == EINTR) continue;
      if (err != 0) return Fail(ZIP_ER_WRITE, err);
      if (put == 0) return Fail(ZIP_ER_WRITE, ENOSPC);
      done += put;
      writeAt_ += static_cast<int64_t>(put);
    }
    written_ = std::max(written_, writeAt_);
    return static_cast<zip_int64_t>(done);
  }

  zip_int64_t Seek(int64_t* at, int64_t length, void* data, zip_uint64_t len) {
    const zip_int64_t to = zip_source_seek_compute_offset(
        static_cast<zip_uint64_t>(*at), static_cast<zip_uint64_t>(length), data, len, error());
    if (to < 0) return -1;
    *at = to;
    return 0;
  }

  std::optional<UniqueFd> input_;
  UniqueFd output_;
  int64_t size_ = 0;     // of the input, as it was opened
  int64_t readAt_ = 0;   // where the next read starts
  int64_t writeAt_ = 0;  // where the next write starts
  int64_t written_ = 0;  // the length of what was written
};

std::string ErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// The archive that libzip opens on a source of state, with flags; the source (and the state
// with it) is the archive's from here on.
ZipArchive OpenOn(std::unique_ptr<DiskSource> state, int flags) {
  ZipArchive archive;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = ZipSourceObject::Make(std::move(state), &error);
  zip_t* za = nullptr;
  if (source != nullptr && (za = zip_open_from_source(source, flags, &error)) == nullptr) {
    zip_source_free(source);
  }
  archive = ZipArchive(za, za == nullptr ? ErrorText(&error) : std::string());
  zip_error_fini(&error);
  return archive;
}

}  // namespace

ZipArchive ZipArchive::Read(UniqueFd file, int flags) {
  return OpenOn(std::make_unique<DiskSource>(std::move(file), UniqueFd()), flags | ZIP_RDONLY);
}

ZipArchive ZipArchive::Update(std::optional<UniqueFd> old, UniqueFd output) {
  const int flags = old ? 0 : ZIP_CREATE;
  return OpenOn(std::make_unique<DiskSource>(std::move(old), std::move(output)), flags);
}

bool ZipArchive::Close() {
  if (zip_close(za_.get()) != 0) return false;
  za_.release();  // closed and freed by zip_close
  return true;
}

ZipEntry ZipArchive::OpenEntry(zip_uint64_t index, zip_flags_t flags) const {
  return ZipEntry(zip_fopen_index(za_.get(), index, flags));
}

zip_source_t* ZipSourceObject::Make(std::unique_ptr<ZipSourceObject> object, zip_error_t* error) {
  zip_source_t* source = zip_source_function_create(Callback, object.get(), error);
  if (source != nullptr) object.release();  // freed at ZIP_SOURCE_FREE
  return source;
}

zip_int64_t ZipSourceObject::Fail(int zipError, int sysError) {
  zip_error_set(&error_, zipError, sysError);
  return -1;
}

zip_int64_t ZipSourceObject::Callback(void* userdata, void* data, zip_uint64_t len,
                                      zip_source_cmd_t cmd) {
  auto* object = static_cast<ZipSourceObject*>(userdata);
  if (cmd == ZIP_SOURCE_ERROR) return zip_error_to_data(&object->error_, data, len);
  if (cmd == ZIP_SOURCE_FREE) {
    delete object;
    return 0;
  }
  try {
    return object->Command(data, len, cmd);
  } catch (const std::exception&) {  // no memory or no thread: nothing may escape into libzip
    return object->Fail(ZIP_ER_MEMORY, 0);
  }
}

std::string ZipErrorText(int zipErrorCode) {
  zip_error_t error;
  zip_error_init_with_code(&error, zipErrorCode);
  std::string text = ErrorText(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace lorvant
