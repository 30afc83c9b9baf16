/*
 * Writes small records so that a crash cannot leave half of one under its final name, and checks
 * by length and CRC-32 whether a file begins with known bytes. WriteRecord works on a ".part" name
 * until the text is flushed, and ReadRecord looks at the final name only. Both BeginsWith
 * overloads share one template, which needs nothing of the file but ReadAt.
 */
#include "commit/durable_record.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace lorvant {
namespace {

constexpr std::size_t kRecordLimit = 64 * 1024;
constexpr std::size_t kReadBlock = 1 << 20;

// The CRC-32 of the first length bytes of file; nullopt when it is shorter.
template <class Readable>
std::optional<uint32_t> CrcOfFirstBytes(const Readable& file, int64_t length) {
  std::vector<char> buffer(kReadBlock);
  // This gives zlib's starting value, and each block then continues the CRC of the blocks before
  // it.
  uLong crc = crc32_z(0, nullptr, 0);
  for (int64_t at = 0; at < length;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<int64_t>(length - at, static_cast<int64_t>(kReadBlock)));
    const std::size_t got = file.ReadAt(at, buffer.data(), want);
    // The file ended before length bytes, so there is no CRC to compare and the caller answers
    // false.
    if (got == 0) return std::nullopt;
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), got);
    at += static_cast<int64_t>(got);
  }
  return static_cast<uint32_t>(crc);
}

template <class Readable>
bool FileBeginsWith(const Readable& file, const ContentWitness& witness) {
  if (witness.length <= 0) return false;
  const std::optional<uint32_t> crc = CrcOfFirstBytes(file, witness.length);
  return crc && *crc == witness.crc;
}

}  // namespace

void WriteRecord(const Folder& folder, const std::string& name, const std::string& text) {
  const std::string part = name + ".part";
  // A crash before the rename can leave an old part behind, and Create needs the name free.
  folder.Remove(part);
  UniqueFd out = folder.Create(part, 0600);
  out.WriteAll(text);
  out.Sync();
  out.Close();
  // The text is flushed before this rename. In the other order a crash could leave the final name
  // on a file without its text.
  folder.Rename(part, folder, name);
  folder.Sync();
}

std::string ReadRecord(const Folder& folder, const std::string& name) {
  if (folder.Kind(name) != EntryKind::kFile) return "";
  UniqueFd in = folder.OpenForRead(name);
  std::string text(kRecordLimit, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t got =
        in.ReadAt(static_cast<int64_t>(done), text.data() + done, text.size() - done);
    if (got == 0) break;
    done += got;
  }
  text.resize(done);
  return text;
}

void RemoveRecord(const Folder& folder, const std::string& name) {
  folder.Remove(name);
  folder.Sync();
}

// Empty bytes give length 0 and CRC 0, a witness that BeginsWith refuses for every file.
ContentWitness WitnessOf(std::string_view bytes) {
  return {static_cast<int64_t>(bytes.size()),
          static_cast<uint32_t>(
              crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()))};
}

bool BeginsWith(const UniqueFd& file, const ContentWitness& witness) {
  return FileBeginsWith(file, witness);
}

bool BeginsWith(const File& file, const ContentWitness& witness) {
  return FileBeginsWith(file, witness);
}

}  // namespace lorvant
