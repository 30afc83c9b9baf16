/*
 * Plays a power cut on a folder tree by keeping a model beside the real files. Calls other than
 * the flushes go through to the wrapped disk under mutex_. Those that make, move or delete a name
 * then update seen_, while a folder flush copies entries from seen_ to durable_ and a file flush
 * copies bytes into data_. A crash point takes in other processes' work, runs, records its own
 * change, and then reports to Passed, which at the chosen count stores the image and marks the
 * disk dead. PowerCut turns the image into real files and resets the model.
 */
#include "support/crash_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace lorvant::testing {
namespace {

// The whole content of an open file, read through a descriptor of our own (the program's may
// be for writing only).
std::string ContentOf(int fd) {
  // Opening through /proc gives a separate file position that starts at 0. A dup would share the
  // program's position, and reading would move it.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(proc.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (own < 0) return "";
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(own, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file. An error other than EINTR ends the loop too, and the caller
    // gets what was read so far.
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(own);
  return bytes;
}

std::string ContentAt(int dir, const std::string& name) {
  // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps a FIFO without a
  // writer from hanging the test.
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return "";
  std::string bytes = ContentOf(fd);
  ::close(fd);
  return bytes;
}

void WriteWhole(const std::string& path, const std::string& bytes, mode_t mode) {
  // O_EXCL needs a path that does not exist yet, which holds because PowerCut empties the root
  // first. The umask may take bits from the mode here, so it is set again by fchmod once the bytes
  // are written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
  if (fd < 0) throw std::runtime_error("crash disk: cannot make " + path);
  // A write may take fewer bytes than asked, so the loop goes on from done. Empty content skips it
  // and leaves an empty file.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) throw std::runtime_error("crash disk: cannot write " + path);
    done += static_cast<std::size_t>(put);
  }
  ::fchmod(fd, mode & 07777);
  ::close(fd);
}

// The last component of what fd is open on, for the names of the crash points.
std::string NameOf(int fd) {
  char target[4096];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // readlink adds no ending zero, so the string is built from the length it returns.
  const ssize_t n = ::readlink(proc.c_str(), target, sizeof target - 1);
  if (n <= 0) return "?";
  return std::filesystem::path(std::string(target, static_cast<std::size_t>(n))).filename();
}

}  // namespace

CrashDisk::CrashDisk(Disk& inner, const std::string& root, Model model, uint64_t deviceShift)
    : DiskWrapper(inner), root_(root), model_(model), deviceShift_(deviceShift) {
  // Each disk numbers its files apart from every other one's: a tree taken over by a new disk
  // (a file system mounted again) has new inode numbers.
  static std::atomic<uint64_t> disks{0};
  // Numbers come in blocks of 2^28 above 2^40: the first disk of the process starts at 2^40, the
  // third at 2^40 + 2 * 2^28. The 4097th comes round to the first block again.
  next_ += (disks++ % 4096) << 28;
  std::lock_guard<std::mutex> lock(mutex_);
  // Walk also sets rootId_ and fills modes_, and both are needed by the steps below.
  seen_ = Walk();
  durable_ = seen_;
  const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Everything there now is on disk already.
  std::function<void(int, Id)> take = [&](int dir, Id id) {
    for (const auto& [name, entry] : seen_[id]) {
      if (entry.folder) {
        const int sub =
            ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (sub >= 0) take(sub, entry.id), ::close(sub);
      } else {
        // A file with two hard links is read twice, but both names have one id, so the same record
        // is stored again.
        data_[entry.id] = {ContentAt(dir, name), modes_[entry.id]};
      }
    }
  };
  take(fd, rootId_);
  ::close(fd);
}

CrashDisk::~CrashDisk() = default;

// Gives a host file the same number each time it is asked for, and takes a new number only when
// the pair is not in ids_ yet.
CrashDisk::Id CrashDisk::IdOf(dev_t dev, ino_t ino) {
  auto [it, added] = ids_.try_emplace({dev, ino}, next_);
  if (added) ++next_;
  return it->second;
}

// Replaces the number a host pair had. The host may reuse the inode of a deleted file, and without
// this the new file would inherit the old one's flushed data and mode.
CrashDisk::Id CrashDisk::FreshId(dev_t dev, ino_t ino) {
  ids_[{dev, ino}] = next_;
  return next_++;
}

// Looks through all folders, not just one, so a file that was moved or has another hard link still
// counts as known.
bool CrashDisk::Anywhere(const std::map<Id, Entries>& tree, Id id) {
  for (const auto& [folder, entries] : tree) {
    for (const auto& [name, entry] : entries) {
      if (entry.id == id) return true;
    }
  }
  return false;
}

CrashDisk::Id CrashDisk::IdOfFd(int fd) {
  struct stat st;
  // 0 stands for no file: numbers are handed out from 2^40 up.
  if (::fstat(fd, &st) != 0) return 0;
  return IdOf(st.st_dev, st.st_ino);
}

// Adds a folder and what is below it to the tree. The descriptor must be freshly opened, since the
// copy made below shares its read position.
void CrashDisk::WalkFolder(int fd, Id id, std::map<Id, Entries>& tree) {
  Entries& entries = tree[id];
  // closedir closes the descriptor given to fdopendir, so it gets a copy; fd itself is still
  // needed for the fstatat and openat calls below.
  const int copy = ::dup(fd);
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    ::close(copy);
    return;
  }
  // The names are gathered first so that the stream is closed before going down, and deep trees do
  // not hold one open per level.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(stream)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(stream);
  for (const std::string& name : names) {
    struct stat st;
    // Another process may delete the entry between the listing and this call; it is then left out.
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const Id child = IdOf(st.st_dev, st.st_ino);
    modes_[child] = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      entries[name] = {true, child};
      const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (sub >= 0) {
        WalkFolder(sub, child, tree);
        ::close(sub);
      }
    } else if (S_ISREG(st.st_mode)) {
      entries[name] = {false, child};
    }
  }
}

std::map<CrashDisk::Id, CrashDisk::Entries> CrashDisk::Walk() {
  std::map<Id, Entries> tree;
  const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return tree;
  rootId_ = IdOfFd(fd);
  WalkFolder(fd, rootId_, tree);
  ::close(fd);
  return tree;
}

// Compares the real tree with seen_. Our own calls keep seen_ current through Made and Gone, so
// what still differs is the work of others. It must therefore run before a call of ours changes
// the tree, or after that change is recorded.
void CrashDisk::TakeForeignChanges() {
  std::map<Id, Entries> now = Walk();
  for (auto& [folder, entries] : now) {
    // A folder not known before gets an empty record here, so everything in it counts as new.
    const Entries& before = seen_[folder];
    Entries& onDisk = durable_[folder];
    for (auto& [name, entry] : entries) {
      auto was = before.find(name);
      if (was != before.end() && was->second == entry) continue;
      // A file that another process made: a new one, even where the host gave it the inode
      // of one of ours that is gone.
      const bool made = !entry.folder && !Anywhere(seen_, entry.id);
      if (made) {
        struct stat st;
        const std::string path = root_ + "/" + PathIn(now, folder) + "/" + name;
        if (::lstat(path.c_str(), &st) == 0) entry.id = FreshId(st.st_dev, st.st_ino);
        modes_[entry.id] = st.st_mode & 07777;
      }
      // Made by another process: on disk, data and entry, when it flushes its work; otherwise
      // only what a flush of ours puts there.
      if (!foreignFlushed_) continue;
      onDisk[name] = entry;
      if (made) {
        const std::string path = root_ + "/" + PathIn(now, folder);
        const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        data_[entry.id] = {ContentAt(dir, name), modes_[entry.id]};
        ::close(dir);
      }
    }
    // Folders that are gone entirely are not visited by this loop. Losing their entry in the
    // parent is enough, since an image is built from the root down.
    for (const auto& [name, entry] : before) {
      if (!entries.count(name) && foreignFlushed_) onDisk.erase(name);
    }
  }
  // Kept even when foreign work does not count as flushed, so that a later SyncFolder of ours can
  // copy these entries to durable_.
  seen_ = std::move(now);
}

// Builds the path from the folder up to the root: b inside a gives "./a/b". The first match is the
// only one, because folders have no hard links.
std::string CrashDisk::PathIn(const std::map<Id, Entries>& tree, Id folder) {
  if (folder == rootId_) return ".";
  for (const auto& [parent, entries] : tree) {
    for (const auto& [name, entry] : entries) {
      if (entry.folder && entry.id == folder) return PathIn(tree, parent) + "/" + name;
    }
  }
  return ".";
}

// Reads the entry back from the real tree, so the host's call must have succeeded first. Rename
// and Link leave fresh false, and the file keeps its number and flushed data. durable_ is not
// touched.
void CrashDisk::Made(int dir, const std::string& name, bool fresh) {
  const Id folder = IdOfFd(dir);
  if (!seen_.count(folder)) return;  // not under the root
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  // A file or folder just made is a new one, whatever inode number the host gave it.
  const Id id = fresh ? FreshId(st.st_dev, st.st_ino) : IdOf(st.st_dev, st.st_ino);
  modes_[id] = st.st_mode & 07777;
  if (S_ISDIR(st.st_mode)) {
    seen_[folder][name] = {true, id};
    // An empty record makes the new folder known; without it, files made inside would be taken as
    // outside the root.
    seen_[id];
  } else if (S_ISREG(st.st_mode)) {
    seen_[folder][name] = {false, id};
  }
}

// Only seen_ forgets the name. Until the folder is flushed, durable_ still has it, and a cut under
// kOnlyFlushed brings it back.
void CrashDisk::Gone(int dir, const std::string& name) {
  const Id folder = IdOfFd(dir);
  if (seen_.count(folder)) seen_[folder].erase(name);
}

// Called once the change is in the model, so the image includes the point itself. With
// CrashAfter(2) the first point makes points_ 1 and the second makes it 2, which takes the image.
// A crashAt_ of 0 never matches, as points_ is at least 1 here.
void CrashDisk::Passed(const std::string& what) {
  ++points_;
  names_.push_back(what);
  if (points_ != crashAt_) return;
  TakeForeignChanges();
  image_ = Image();
  dead_ = true;
}

void CrashDisk::ImageFolder(Id id, const std::string& path, const std::map<Id, Entries>& entries,
                            std::vector<Piece>& pieces) {
  auto found = entries.find(id);
  if (found == entries.end()) return;  // a folder never flushed: empty
  for (const auto& [name, entry] : found->second) {
    Piece piece{path + "/" + name, entry, "", modes_.count(entry.id) ? modes_[entry.id] : 0644};
    if (!entry.folder) {
      auto data = data_.find(entry.id);
      // A name that is on disk while its data was never flushed comes back as an empty file.
      if (data != data_.end()) piece.bytes = data->second.bytes;
    }
    // The folder goes in before its contents, so PowerCut can make the pieces in order.
    pieces.push_back(piece);
    if (entry.folder) ImageFolder(entry.id, piece.path, entries, pieces);
  }
}

// The models differ in names only; bytes come from data_ in both. A file created and written with
// no flush at all is missing under kOnlyFlushed and empty under kEntriesInOrder.
std::vector<CrashDisk::Piece> CrashDisk::Image() {
  std::vector<Piece> pieces;
  ImageFolder(rootId_, "", model_ == Model::kOnlyFlushed ? durable_ : seen_, pieces);
  return pieces;
}

// Counting starts again from here. A disk that is already dead stays dead until PowerCut.
void CrashDisk::CrashAfter(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  crashAt_ = n;
  points_ = 0;
  names_.clear();
}

int CrashDisk::points() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return points_;
}

std::vector<std::string> CrashDisk::pointNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return names_;
}

bool CrashDisk::crashed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dead_;
}

void CrashDisk::PowerCut() {
  std::lock_guard<std::mutex> lock(mutex_);
  // After a cut the stored image holds. Without one the image is taken now, and unflushed work is
  // lost just the same.
  if (!dead_) {
    TakeForeignChanges();
    image_ = Image();
  }
  // The real tree goes, and with it what the disk knew of its files.
  for (const auto& entry : std::filesystem::directory_iterator(root_)) {
    std::filesystem::remove_all(entry.path());
  }
  // The root folder itself is not made anew, so its number stays. Other pairs are dropped, because
  // the host may give their inodes to the rebuilt files.
  std::map<std::pair<dev_t, ino_t>, Id> kept;
  for (const auto& [real, id] : ids_) {
    if (id == rootId_) kept[real] = id;
  }
  ids_.clear();
  data_.clear();
  std::map<Id, std::string> made;  // a file made already, for its other names (hard links)
  for (const Piece& piece : image_) {
    const std::string path = root_ + piece.path;
    if (piece.entry.folder) {
      ::mkdir(path.c_str(), piece.mode != 0 ? piece.mode : 0755);
    } else if (auto first = made.find(piece.entry.id); first != made.end()) {
      ::link(first->second.c_str(), path.c_str());
    } else {
      WriteWhole(path, piece.bytes, piece.mode != 0 ? piece.mode : 0644);
      made[piece.entry.id] = path;
      data_[piece.entry.id] = {piece.bytes, piece.mode};
    }
    struct stat st;
    // Ties the new host file to its old number, so Stat reports the same inode as before the cut.
    if (::lstat(path.c_str(), &st) == 0) ids_[{st.st_dev, st.st_ino}] = piece.entry.id;
  }
  for (const auto& [real, id] : kept) ids_[real] = id;
  std::map<Id, Entries> tree;
  // The root needs a record even when the image is empty, or later calls in it would be taken as
  // outside the tree.
  tree[rootId_];
  for (const Piece& piece : image_) {
    const std::filesystem::path p(piece.path);
    // The folder holding it: found by its path among the pieces.
    Id parent = rootId_;
    // For "/a/b" this is "/a", which matches a folder piece. For "/a" it is "/", which matches
    // none, so the parent stays the root.
    const std::string parentPath = p.parent_path().string();
    for (const Piece& other : image_) {
      if (other.entry.folder && other.path == parentPath) parent = other.entry.id;
    }
    tree[parent][p.filename().string()] = piece.entry;
    if (piece.entry.folder) tree[piece.entry.id];
  }
  seen_ = tree;
  durable_ = tree;
  image_.clear();
  dead_ = false;
  crashAt_ = 0;
  points_ = 0;
  names_.clear();
}

// ---- The calls ----------------------------------------------------------------------------

#define CRASH_DISK_ALIVE()                  \
  std::lock_guard<std::mutex> lock(mutex_); \
  if (dead_) return EIO

int CrashDisk::OpenFolder(int dir, const std::string& name, bool followLink, int* fd) {
  // The macro's lock is held until the method returns, and after a cut the method ends here
  // without reaching the wrapped disk.
  CRASH_DISK_ALIVE();
  return DiskWrapper::OpenFolder(dir, name, followLink, fd);
}
int CrashDisk::ReadLink(int dir, const std::string& name, std::string* target) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::ReadLink(dir, name, target);
}
int CrashDisk::Stat(int dir, const std::string& name, bool followLink, struct stat* st) {
  CRASH_DISK_ALIVE();
  const int err = DiskWrapper::Stat(dir, name, followLink, st);
  // The number is looked up before the device is shifted, because ids_ holds the host's real
  // device numbers.
  if (err == 0) st->st_ino = IdOf(st->st_dev, st->st_ino), st->st_dev += deviceShift_;
  return err;
}
int CrashDisk::StatOpen(int fd, struct stat* st) {
  CRASH_DISK_ALIVE();
  const int err = DiskWrapper::StatOpen(fd, st);
  if (err == 0) st->st_ino = IdOf(st->st_dev, st->st_ino), st->st_dev += deviceShift_;
  return err;
}
int CrashDisk::List(int dir, std::vector<std::string>* names) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::List(dir, names);
}
// Not a crash point. Under kOnlyFlushed the new folder is lost to a cut until its parent is
// flushed.
int CrashDisk::MakeFolder(int dir, const std::string& name, mode_t mode) {
  CRASH_DISK_ALIVE();
  const int err = DiskWrapper::MakeFolder(dir, name, mode);
  if (err == 0) Made(dir, name, true);
  return err;
}
int CrashDisk::RemoveFolder(int dir, const std::string& name) {
  CRASH_DISK_ALIVE();
  TakeForeignChanges();
  const int err = DiskWrapper::RemoveFolder(dir, name);
  if (err == 0) {
    // Gone comes before Passed, which may look for foreign changes: a removal not yet recorded
    // would pass for another process's and be erased from durable_ too.
    Gone(dir, name);
    Passed("rmdir " + name);
  }
  return err;
}
int CrashDisk::SyncFolder(int dir) {
  CRASH_DISK_ALIVE();
  TakeForeignChanges();
  // The host's own flush would only cost time: what it would make durable is recorded here.
  struct stat st;
  const int err = ::fstat(dir, &st) == 0 ? 0 : errno;
  if (err == 0) {
    const Id folder = IdOfFd(dir);
    // Covers this folder's own names only, not the records of its subfolders or the data of its
    // files.
    if (seen_.count(folder)) durable_[folder] = seen_[folder];
    Passed("folder flush " + NameOf(dir));
  }
  return err;
}
int CrashDisk::Create(int dir, const std::string& name, int access, mode_t mode, int* fd) {
  CRASH_DISK_ALIVE();
  const int err = DiskWrapper::Create(dir, name, access, mode, fd);
  if (err == 0) Made(dir, name, true);
  return err;
}
int CrashDisk::OpenForRead(int dir, const std::string& name, bool followLink, int* fd) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::OpenForRead(dir, name, followLink, fd);
}
int CrashDisk::OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) {
  CRASH_DISK_ALIVE();
  struct stat before;
  // Asked before the open, since afterwards a new file cannot be told from an old one. An existing
  // file keeps its number and flushed data.
  const bool existed = ::fstatat(dir, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
  const int err = DiskWrapper::OpenForWrite(dir, name, access, mode, fd);
  if (err == 0 && (access & O_CREAT) != 0) Made(dir, name, !existed);
  return err;
}
int CrashDisk::Duplicate(int fd, int* copy) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::Duplicate(fd, copy);
}
int CrashDisk::SetBlocking(int fd, bool blocking) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::SetBlocking(fd, blocking);
}
int CrashDisk::Close(int fd) {
  // Closed whatever came: the program's descriptors never outlive it.
  std::lock_guard<std::mutex> lock(mutex_);
  const int err = DiskWrapper::Close(fd);
  return dead_ ? 0 : err;
}
int CrashDisk::Read(int fd, void* buffer, std::size_t n, std::size_t* got) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::Read(fd, buffer, n, got);
}
int CrashDisk::ReadAt(int fd, int64_t offset, void* buffer, std::size_t n, std::size_t* got) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::ReadAt(fd, offset, buffer, n, got);
}
// Changes the real file only. If 100 bytes were flushed and 50 appended since, a cut leaves 100.
int CrashDisk::Write(int fd, const void* data, std::size_t n, std::size_t* put) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::Write(fd, data, n, put);
}
int CrashDisk::WriteAt(int fd, int64_t offset, const void* data, std::size_t n, std::size_t* put) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::WriteAt(fd, offset, data, n, put);
}
int CrashDisk::Seek(int fd, int64_t offset, int whence, int64_t* at) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::Seek(fd, offset, whence, at);
}
// As with Write, the cut restores the bytes of the last flush.
int CrashDisk::Truncate(int fd, int64_t length) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::Truncate(fd, length);
}
int CrashDisk::SetMode(int fd, mode_t mode) {
  CRASH_DISK_ALIVE();
  const int err = DiskWrapper::SetMode(fd, mode);
  // An image takes modes from modes_, so a mode change survives a cut without a flush.
  if (err == 0) modes_[IdOfFd(fd)] = mode & 07777;
  return err;
}
int CrashDisk::SetOwner(int fd, uid_t uid, gid_t gid) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::SetOwner(fd, uid, gid);
}
int CrashDisk::Sync(int fd) {
  CRASH_DISK_ALIVE();
  TakeForeignChanges();
  struct stat st;
  const int err = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (err == 0) {
    // Only regular files have data to record, but a flush of anything else still counts as a crash
    // point. The file's name needs a SyncFolder of its own under kOnlyFlushed.
    if (S_ISREG(st.st_mode)) {
      const Id id = IdOf(st.st_dev, st.st_ino);
      modes_[id] = st.st_mode & 07777;
      data_[id] = {ContentOf(fd), static_cast<mode_t>(st.st_mode & 07777)};
    }
    Passed("flush " + NameOf(fd));
  }
  return err;
}
int CrashDisk::CopyRange(int from, int to, std::size_t n, std::size_t* copied) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::CopyRange(from, to, n, copied);
}
int CrashDisk::Rename(int fromDir, const std::string& from, int toDir, const std::string& to) {
  CRASH_DISK_ALIVE();
  TakeForeignChanges();
  const int err = DiskWrapper::Rename(fromDir, from, toDir, to);
  if (err == 0) {
    // Gone runs before Made so that renaming a name to itself leaves the entry in place.
    Gone(fromDir, from);
    Made(toDir, to);
    Passed("rename " + from + " to " + to);
  }
  return err;
}
int CrashDisk::Link(int fromDir, const std::string& from, int toDir, const std::string& to) {
  CRASH_DISK_ALIVE();
  TakeForeignChanges();
  const int err = DiskWrapper::Link(fromDir, from, toDir, to);
  if (err == 0) {
    // Both names now carry one number, which is how PowerCut knows to link them again.
    Made(toDir, to);
    Passed("link " + from + " as " + to);
  }
  return err;
}
int CrashDisk::Remove(int dir, const std::string& name) {
  CRASH_DISK_ALIVE();
  TakeForeignChanges();
  const int err = DiskWrapper::Remove(dir, name);
  if (err == 0) {
    // The record in data_ stays, since durable_ may still name the file and a cut would need its
    // bytes.
    Gone(dir, name);
    Passed("delete " + name);
  }
  return err;
}
int CrashDisk::Lock(int fd, LockKind kind, bool wait) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::Lock(fd, kind, wait);
}
int CrashDisk::LockRange(int fd, LockKind kind, int64_t start, int64_t length) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::LockRange(fd, kind, start, length);
}
int CrashDisk::TestLock(int fd, LockKind kind, int64_t start, int64_t length, bool* conflicts) {
  CRASH_DISK_ALIVE();
  return DiskWrapper::TestLock(fd, kind, start, length, conflicts);
}

#undef CRASH_DISK_ALIVE

}  // namespace lorvant::testing
