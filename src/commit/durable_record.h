// The two things the commit protocol (commit/commit_protocol.h) is made of on disk: a record
// that is there whole or not at all, and the witness by which a log is known by its content.
//
// A record says, before a step changes a log, the pending folder, an archive or RESTORED,
// what the step will do, or, after it, what it did: a small text file written beside its
// final name, flushed, renamed into place, and the folder flushed. A crash leaves either the
// old record (or none) or the new one, never a part.
//
// A witness is the length of a part of a log and the CRC-32 of all of its bytes: a log
// begins with that part when its first length bytes have that CRC. Only a part of more than
// 0 bytes witnesses anything: every file begins with the empty part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system/file.h"
#include "system/folder.h"

namespace lorvant {

// Writes text as the record name in folder, whole or not at all; throws ProgramError.
void WriteRecord(const Folder& folder, const std::string& name, const std::string& text);
// The record's text (its first 64 KiB), "" when there is none (or something else than a
// regular file stands at its name).
std::string ReadRecord(const Folder& folder, const std::string& name);
// Deletes the record and flushes the folder, so that its end is on disk too.
void RemoveRecord(const Folder& folder, const std::string& name);

struct ContentWitness {
  int64_t length = 0;  // bytes of the part
  uint32_t crc = 0;    // CRC-32 of all of them
  bool operator==(const ContentWitness&) const = default;
};

ContentWitness WitnessOf(std::string_view bytes);
// Whether the file begins with the part the witness describes: false for a part of 0 bytes
// and for a file shorter than the part. Throws ProgramError when the file cannot be read.
bool BeginsWith(const UniqueFd& file, const ContentWitness& witness);
bool BeginsWith(const File& file, const ContentWitness& witness);

}  // namespace lorvant
