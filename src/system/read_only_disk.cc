/*
 * Turns each changing disk call into a recorded refusal. The overrides hand their operation and
 * names to Refuse, which adds a line to attempts_ and returns EROFS as the call's result; the
 * inner disk never hears of them. Only OpenForWrite can go either way, depending on the access
 * asked for.
 */
#include "system/read_only_disk.h"

#include <cerrno>

namespace lorvant {

// Calls that know only a descriptor pass an empty what, and their line is the operation's name
// alone.
int ReadOnlyDisk::Refuse(DiskOp op, const std::string& what) {
  attempts_.push_back(std::string(DiskOpName(op)) + (what.empty() ? "" : " " + what));
  return EROFS;
}

int ReadOnlyDisk::MakeFolder(int, const std::string& name, mode_t) {
  return Refuse(DiskOp::kMakeFolder, name);
}
int ReadOnlyDisk::RemoveFolder(int, const std::string& name) {
  return Refuse(DiskOp::kRemoveFolder, name);
}
// fd is left unset, so a caller must look at the result before using it.
int ReadOnlyDisk::Create(int, const std::string& name, int, mode_t, int*) {
  return Refuse(DiskOp::kCreate, name);
}
int ReadOnlyDisk::OpenForWrite(int dir, const std::string& name, int access, mode_t mode, int* fd) {
  // The access flags decide: an open that changes nothing is passed on and leaves no line.
  if (DiskOpChanges(DiskOp::kOpenForWrite, access)) return Refuse(DiskOp::kOpenForWrite, name);
  return DiskWrapper::OpenForWrite(dir, name, access, mode, fd);
}
// put is set to 0 as well, so that a caller counting bytes sees none written.
int ReadOnlyDisk::Write(int, const void*, std::size_t, std::size_t* put) {
  *put = 0;
  return Refuse(DiskOp::kWrite, "");
}
int ReadOnlyDisk::WriteAt(int, int64_t, const void*, std::size_t, std::size_t* put) {
  *put = 0;
  return Refuse(DiskOp::kWrite, "");
}
int ReadOnlyDisk::Truncate(int, int64_t) { return Refuse(DiskOp::kTruncate, ""); }
int ReadOnlyDisk::SetMode(int, mode_t) { return Refuse(DiskOp::kSetMode, ""); }
int ReadOnlyDisk::SetOwner(int, uid_t, gid_t) { return Refuse(DiskOp::kSetOwner, ""); }
int ReadOnlyDisk::CopyRange(int, int, std::size_t, std::size_t* copied) {
  *copied = 0;
  return Refuse(DiskOp::kCopyRange, "");
}
int ReadOnlyDisk::Rename(int, const std::string& from, int, const std::string& to) {
  return Refuse(DiskOp::kRename, from + " " + to);
}
int ReadOnlyDisk::Link(int, const std::string& from, int, const std::string& to) {
  return Refuse(DiskOp::kLink, from + " " + to);
}
int ReadOnlyDisk::Remove(int, const std::string& name) { return Refuse(DiskOp::kRemove, name); }

}  // namespace lorvant
