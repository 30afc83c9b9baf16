/*
 * Loads the options record from Lorvant.opt into the install state and checks at start-up that
 * both configuration files are complete. LoadOptions settles the home directory before anything is
 * opened, and CheckConfiguration calls it first for that reason. It then checks the length of
 * Lorvant.cfg and reads Lorvant.opt again for its length and version tag. A failed check ends the
 * program through NotConfigured, so a return means that the checks passed.
 */
#include "install/options.h"

#include <cstring>

#include "errors/error_handler.h"
#include "install/home_dir.h"
#include "install/install_files.h"

namespace lorvant {
namespace {

constexpr std::string_view kVersionTag = "v1.0 ";
// The flags are the end of the record: from offset 283 of 285 bytes, two bytes or 16 option bits.
constexpr std::size_t kOptionFlagsOffset = 283;
constexpr int kSoundOnBit = 2;

// The view points into OptionsRecord without copying, so it must not outlive install and shows
// later changes to the record.
std::string_view OptionFlags(const InstallState& install) {
  return std::string_view(reinterpret_cast<const char*>(install.OptionsRecord.data()),
                          kOptionsRecordSize)
      .substr(kOptionFlagsOffset);
}

// The min keeps the copy inside the record; a shorter input replaces only the front and leaves the
// old bytes behind it.
void StoreOptionsRecord(InstallState& install, const std::string& bytes) {
  std::memcpy(install.OptionsRecord.data(), bytes.data(),
              std::min(bytes.size(), kOptionsRecordSize));
}

std::string LengthFault(const ProgramContext& ctx, std::string_view name, const File& file,
                        int64_t length, const char* expected) {
  return InstallFileFault(ctx, name, file,
                          "holds " + std::to_string(length) + " bytes, " + expected);
}

}  // namespace

void LoadOptions(ProgramContext& ctx) {
  ScopedHandler scope(ctx, HandlerScope::kMain);
  FindHomeDir(ctx);
  Guarded(ctx, [&] { ctx.channels.Close(kOptionsChannel); });
  // An empty or short Lorvant.opt is the installation's fault; no installation at all is
  // told as such, and nothing is made where there is none.
  StopWithoutInstallation(ctx);
  ctx.err.OpenFileCode = kOptionsFileCode;
  File& file = OpenInstallFile(ctx, kOptionsChannel, "Lorvant.opt", Access::kRead);
  const int64_t length = Guarded(ctx, [&] { return file.Length(); });
  // A missing file has just been created empty by the open, so it ends up here with length 0.
  if (length != static_cast<int64_t>(kOptionsRecordSize)) {
    NotConfigured(ctx, LengthFault(ctx, "Lorvant.opt", file, length, "not 285"));
  }
  StoreOptionsRecord(ctx.install, ReadFileStart(ctx, file, kOptionsRecordSize));
  ctx.install.SoundOn = TestOptionBit(OptionFlags(ctx.install), kSoundOnBit) == 1;
  Guarded(ctx, [&] { ctx.channels.Close(kOptionsChannel); });
}

// Bits count from 1: n = 2 is mask 0x40 of byte 0, and n = 9 is mask 0x80 of byte 1. Numbers below
// 1 or past the end of the text read as not set.
int TestOptionBit(std::string_view flagText, int n) {
  if (n < 1) return 0;
  const std::size_t index = static_cast<std::size_t>(n - 1) / 8;
  if (index >= flagText.size()) return 0;
  const unsigned mask = 0x80u >> ((n - 1) % 8);
  return (static_cast<unsigned char>(flagText[index]) & mask) != 0 ? 1 : 0;
}

void CheckConfiguration(ProgramContext& ctx) {
  ctx.err.SiteCode = kCheckConfigurationSiteCode;
  ArmErrorHandler(ctx, HandlerScope::kPurge);
  LoadOptions(ctx);
  ctx.err.OpenFileCode = kNodeFileCode;
  File& nodeFile = OpenInstallFile(ctx, kNodeChannel, "Lorvant.cfg", Access::kRead);
  const int64_t nodeLength = Guarded(ctx, [&] { return nodeFile.Length(); });
  // Only a minimum, unlike the exact length of Lorvant.opt: a file longer than one record passes.
  if (nodeLength < static_cast<int64_t>(kNodeRecordSize)) {
    NotConfigured(ctx, LengthFault(ctx, "Lorvant.cfg", nodeFile, nodeLength,
                                   "less than one node record of 87"));
  }
  ctx.channels.CloseAll();
  // Overrides what LoadOptions took from the option bit, so sound is on after this check whatever
  // the record says.
  ctx.install.SoundOn = true;
  ctx.err.OpenFileCode = kOptionsFileCode;
  File& optionsFile = OpenInstallFile(ctx, kOptionsChannel, "Lorvant.opt", Access::kRead);
  const std::string bytes = ReadFileStart(ctx, optionsFile, kOptionsRecordSize);
  StoreOptionsRecord(ctx.install, bytes);
  const int64_t length = Guarded(ctx, [&] { return optionsFile.Length(); });
  if (length != static_cast<int64_t>(kOptionsRecordSize)) {
    NotConfigured(ctx, LengthFault(ctx, "Lorvant.opt", optionsFile, length, "not 285"));
  }
  // The length check above comes first, so a short file is reported by its size and not as a wrong
  // tag.
  if (bytes.compare(0, kVersionTag.size(), kVersionTag) != 0) {
    NotConfigured(ctx, InstallFileFault(ctx, "Lorvant.opt", optionsFile,
                                        "does not begin with the version tag \"v1.0 \""));
  }
  ctx.channels.CloseAll();
}

}  // namespace lorvant
