/*
 * Hands the path's folder and base name to ReplaceFile, with 0644 as the mode.
 */
#include "install/atomic_write.h"

#include "system/folder.h"

namespace lorvant {

void WriteFileAtomically(const FileHost& files, const std::string& path,
                         std::string_view contents) {
  ReplaceFile(Folder::OfFile(files, path), BaseName(path), contents, 0644);
}

}  // namespace lorvant
