#include "install/text_resource.h"

#include <cmath>

#include "errors/error_handler.h"
#include "errors/quiet_file_ops.h"
#include "install/install_files.h"
#include "install/options.h"
#include "system/dos_path.h"

namespace lorvant {
namespace {}  // namespace

void OpenTextResourceFile(ProgramContext& ctx) {
  ScopedHandler scope(ctx, HandlerScope::kMain);
  LoadOptions(ctx);
  Guarded(ctx, [&] { ctx.channels.Close(kTextResourceChannel); });
  ctx.err.OpenFileCode = kTextResourceFileCode;
  const std::string name = InstallName(ctx, "Lorvant.dat");
  if (NeededFileExists(ctx, name)) {
    // Read access is all the program needs; the installation's files may be read-only.
    OpenInstallFile(ctx, kTextResourceChannel, "Lorvant.dat", Access::kRead);
    return;
  }
  StopWithNotice(ctx, {"Lorvantool Text File Not Found!", "File name : " + name, "Exiting"},
                 {name + " not found (" + HostPathLookedAt(ctx, name) + ")"});
}

std::string ReadTextRecord(ProgramContext& ctx, double n) {
  ScopedHandler scope(ctx, HandlerScope::kMain);
  // The record's 1-based byte position, worked out in single precision as the record
  // numbers always were.
  const long position = std::lrint(static_cast<float>(n) * static_cast<float>(kTextRecordSize));
  if (position < 1) return {};
  if (!ctx.channels.IsOpen(kTextResourceChannel)) {
    // A notice after "close all files" opens the texts again; a later failure must still
    // name the file the program was working on, not Lorvant.dat.
    const int16_t workingFile = ctx.err.OpenFileCode;
    OpenTextResourceFile(ctx);
    ctx.err.OpenFileCode = workingFile;
  }
  File& file = *ctx.channels.Get(kTextResourceChannel);
  std::string text(kTextRecordSize, ' ');
  const std::size_t got =
      Guarded(ctx, [&] { return file.ReadAt(position - 1, text.data(), kTextRecordSize); });
  // Past the end of the file a record reads as blanks.
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(got), text.end(), ' ');
  const std::size_t last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

void ConnectTextResource(ProgramContext& ctx) {
  ctx.texts.Open = [&ctx] { OpenTextResourceFile(ctx); };
  ctx.texts.Record = [&ctx](double n) { return ReadTextRecord(ctx, n); };
}

}  // namespace lorvant
