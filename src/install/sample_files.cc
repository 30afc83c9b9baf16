/*
 * Builds the contents of the installation files as byte strings in memory and leaves the writing
 * to the caller. Each builder starts from a string of the full size and overwrites fields in
 * place, so the length stays fixed. NodeBoardDirFrom prepares the directory that SampleNodeFile
 * stores.
 */
#include "install/sample_files.h"

#include <cstdint>
#include <utility>

#include "install/text_resource.h"
#include "purge/program_context.h"
#include "system/trim.h"

namespace lorvant {
namespace {

// The texts of the notices; the program knows only their record numbers.
constexpr std::pair<int, std::string_view> kTexts[] = {
    {49, "No file has been changed."},
    {87, "is missing or empty."},
    {102, "Lorvantool cannot go on with this purge:"},
    {211, " This Node Is Not Configured"},
    {212, "Lorvant.cfg holds no node record, so the directory"},
    {213, "of the board is not known and nothing can be purged."},
    {214, "Run lorvant-setup to write the node record."},
};
// Must not be lower than the highest number in kTexts: it sets the size of the resource, 70 * 214
// - 1 + 70 = 15049 bytes.
constexpr int kLastRecord = 214;

// Low byte first whatever the host's byte order: 800 is 0x0320 and is stored as 0x20, 0x03.
void PutInt16(std::string& bytes, std::size_t offset, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<char>(bits & 0xFF);
  bytes[offset + 1] = static_cast<char>(bits >> 8);
}

}  // namespace

std::string SampleTextResource() {
  std::string bytes(kTextRecordSize * kLastRecord - 1 + kTextRecordSize, ' ');
  for (const auto& [record, text] : kTexts) {
    bytes.replace(kTextRecordSize * static_cast<std::size_t>(record) - 1, text.size(), text);
  }
  return bytes;
}

std::string SampleOptions() {
  std::string bytes(kOptionsRecordSize, '\0');
  bytes.replace(0, 5, "v1.0 ");
  PutInt16(bytes, 25, kSampleToneFrequency);
  // Bits count from the most significant one, so option bit 2 is 0x40.
  bytes[283] = static_cast<char>(0x40);
  return bytes;
}

std::string SampleNodeFile(std::string_view boardDir) {
  std::string bytes(kNodeRecordSize, ' ');
  bytes.replace(kBoardDirOffset, std::min(boardDir.size(), kBoardDirWidth),
                boardDir.substr(0, kBoardDirWidth));
  return bytes;
}

std::string NodeBoardDirFrom(std::string_view text) {
  std::string dir = TrimBlanks(text);
  // A lone "/" stays. The separator goes before the length check, so 50 characters plus one
  // separator still fit.
  if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  if (dir.empty() || dir.size() > kBoardDirWidth) return {};
  return dir;
}

}  // namespace lorvant
