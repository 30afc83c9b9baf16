#include "install/options.h"

#include <cstring>

#include "errors/error_handler.h"
#include "install/home_dir.h"
#include "install/install_files.h"

namespace lorvant {
namespace {

constexpr std::string_view kVersionTag = "v1.0 ";
constexpr std::size_t kOptionFlagsOffset = 283;
constexpr int kSoundOnBit = 2;

std::string_view OptionFlags(const InstallState& install) {
  return std::string_view(reinterpret_cast<const char*>(install.OptionsRecord.data()),
                          kOptionsRecordSize)
      .substr(kOptionFlagsOffset);
}

void StoreOptionsRecord(InstallState& install, const std::string& bytes) {
  std::memcpy(install.OptionsRecord.data(), bytes.data(),
              std::min(bytes.size(), kOptionsRecordSize));
}

}  // namespace

void LoadOptions(ProgramContext& ctx) {
  ScopedHandler scope(ctx, HandlerScope::kMain);
  FindHomeDir(ctx);
  Guarded(ctx, [&] { ctx.channels.Close(kOptionsChannel); });
  ctx.err.OpenFileCode = 5;
  File& file = OpenInstallFile(ctx, kOptionsChannel, "Lorvant.opt", Access::kRead);
  if (Guarded(ctx, [&] { return file.Length(); }) != static_cast<int64_t>(kOptionsRecordSize)) {
    NotConfigured(ctx);
  }
  StoreOptionsRecord(ctx.install, ReadFileStart(ctx, file, kOptionsRecordSize));
  ctx.install.SoundOn = TestOptionBit(OptionFlags(ctx.install), kSoundOnBit) == 1;
  Guarded(ctx, [&] { ctx.channels.Close(kOptionsChannel); });
}

int TestOptionBit(std::string_view flagText, int n) {
  if (n < 1) return 0;
  const std::size_t index = static_cast<std::size_t>(n - 1) / 8;
  if (index >= flagText.size()) return 0;
  const unsigned mask = 0x80u >> ((n - 1) % 8);
  return (static_cast<unsigned char>(flagText[index]) & mask) != 0 ? 1 : 0;
}

void CheckConfiguration(ProgramContext& ctx) {
  ctx.err.SiteCode = 1;
  ArmErrorHandler(ctx, HandlerScope::kPurge);
  LoadOptions(ctx);
  ctx.err.OpenFileCode = 4;
  File& nodeFile = OpenInstallFile(ctx, kNodeChannel, "Lorvant.cfg", Access::kRead);
  if (Guarded(ctx, [&] { return nodeFile.Length(); }) < static_cast<int64_t>(kNodeRecordSize)) {
    NotConfigured(ctx);
  }
  ctx.channels.CloseAll();
  ctx.install.SoundOn = true;
  ctx.err.OpenFileCode = 5;
  File& optionsFile = OpenInstallFile(ctx, kOptionsChannel, "Lorvant.opt", Access::kRead);
  const std::string bytes = ReadFileStart(ctx, optionsFile, kOptionsRecordSize);
  StoreOptionsRecord(ctx.install, bytes);
  const bool complete = Guarded(ctx, [&] { return optionsFile.Length(); }) ==
                            static_cast<int64_t>(kOptionsRecordSize) &&
                        bytes.compare(0, kVersionTag.size(), kVersionTag) == 0;
  if (!complete) NotConfigured(ctx);
  ctx.channels.CloseAll();
}

}  // namespace lorvant
