#include "install/install_files.h"

#include "errors/error_handler.h"
#include "errors/orderly_stop.h"
#include "screen/screen.h"
#include "system/dos_path.h"
#include "system/exit_codes.h"
#include "system/program_end.h"
#include "system/program_error.h"

namespace lorvant {

std::string InstallName(const ProgramContext& ctx, std::string_view name) {
  return ctx.install.HomeDir + std::string(name);
}

File& OpenInstallFile(ProgramContext& ctx, int channel, std::string_view name, Access access) {
  const std::string dosName = InstallName(ctx, name);
  return Guarded(ctx, [&]() -> File& {
    return ctx.channels.Open(channel, ResolveDosPath(ctx.env, dosName), OpenKind::kBinary, access);
  });
}

std::string ReadFileStart(ProgramContext& ctx, File& file, std::size_t size) {
  std::string bytes(size, '\0');
  const std::size_t got = Guarded(ctx, [&] { return file.ReadAt(0, bytes.data(), size); });
  bytes.resize(got);
  return bytes;
}

void StopWithNotice(ProgramContext& ctx, std::initializer_list<std::string> lines,
                    const std::vector<std::string>& details) {
  Grid& grid = ctx.screen->grid;
  grid.Color(kWhite, kBlack);
  grid.Clear();
  for (const std::string& line : lines) {
    grid.Print(line, true);
    ctx.screen->Report(line);
  }
  ctx.channels.CloseAll();
  EndOrderlyStop(ctx, kExitInstallation, *lines.begin(), details);
}

void NotConfigured(ProgramContext& ctx, const std::string& why) {
  StopWithNotice(ctx, {"Lorvantool Not Configured!"}, {why});
}

std::string HomeShown(const ProgramContext& ctx) {
  const std::string& home = ctx.install.HomeDir;
  if (home.empty()) return "the current directory";
  // HomeDir is held upper-cased; a native one is shown as the host spells it.
  if (!IsNativePath(home)) return home;
  try {
    return ResolveDosPath(ctx.env, home);
  } catch (const ProgramError&) {
    return home;
  }
}

void LockFileStop(ProgramContext& ctx, const std::string& lockFileHost, const std::string& cause) {
  StopWithNotice(ctx,
                 {"Lorvantool cannot make its lock file LORVANT.LCK in the home directory",
                  "  " + HomeShown(ctx), "  " + cause,
                  "The lock keeps two purges of this installation apart."},
                 {"host path: " + lockFileHost, cause});
}

std::string InstallFileFault(const ProgramContext& ctx, std::string_view name, const File& file,
                             const std::string& fault) {
  return InstallName(ctx, name) + " " + fault + " (" + file.path() + ")";
}

}  // namespace lorvant
