/*
 * Splits path into folder and base name for ReplaceFile, with mode 0644.
 */
#include "install/atomic_write.h"

#include "system/folder.h"

namespace lorvant {

void WriteFileAtomically(const std::string& path, std::string_view contents) {
  ReplaceFile(Folder::OfFile(path), BaseName(path), contents, 0644);
}

}  // namespace lorvant
