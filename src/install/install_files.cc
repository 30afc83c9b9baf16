/*
 * Names, opens and reads the installation's files, and ends the run with a notice when they cannot
 * serve. Errors in opening and reading pass through Guarded. Both ways of stopping clear the
 * screen, show each line there and through Notice, close all channels and then end the program;
 * StopWithNotice hands details to EndOrderlyStop, while StopWithoutInstallation calls EndProgram
 * directly. StopWithoutInstallation has to run before the first OpenInstallFile, which creates a
 * missing file and would make an empty folder look like an installation.
 */
#include "install/install_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "errors/error_handler.h"
#include "errors/orderly_stop.h"
#include "errors/quiet_file_ops.h"
#include "screen/palette.h"
#include "screen/screen.h"
#include "system/dos_path.h"
#include "system/exit_codes.h"
#include "system/program_end.h"
#include "system/program_error.h"
#include "system/trim.h"

namespace lorvant {

// Adds no separator: FindHomeDir leaves HomeDir either ending in one or empty.
std::string InstallName(const ProgramContext& ctx, std::string_view name) {
  return ctx.install.HomeDir + std::string(name);
}

File& OpenInstallFile(ProgramContext& ctx, int channel, std::string_view name, Access access) {
  const std::string dosName = InstallName(ctx, name);
  // The name is resolved inside the guarded call, so a name that does not resolve is handled like
  // a failed open. The written return type keeps the reference; a deduced one would drop it.
  return Guarded(ctx, [&]() -> File& {
    return ctx.channels.Open(channel, ResolveDosPath(ctx, dosName), OpenKind::kBinary, access);
  });
}

std::string ReadFileStart(ProgramContext& ctx, File& file, std::size_t size) {
  std::string bytes(size, '\0');
  const std::size_t got = Guarded(ctx, [&] { return file.ReadAt(0, bytes.data(), size); });
  // Without the cut a short file would seem to end in zero bytes.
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
    ctx.screen->Notice(line);
  }
  ctx.channels.CloseAll();
  // The first line is read unchecked, so callers must pass at least one.
  EndOrderlyStop(ctx, kExitInstallation, *lines.begin(), details);
}

void NotConfigured(ProgramContext& ctx, const std::string& why) {
  StopWithNotice(ctx, {"Lorvantool Not Configured!"}, {why});
}

namespace {

// The field of LORVANT that names home (upper-cased, with its separator), as it is written.
std::optional<std::string> AsLorvantSpellsIt(const ProgramContext& ctx, const std::string& home) {
  const std::optional<std::string> value = ctx.env.Get("LORVANT");
  if (!value) return std::nullopt;
  std::size_t start = 0;
  // For "NS;/srv/Lor", 11 characters long, the second field starts at 3 and runs to the end; start
  // then becomes 12 and the loop stops.
  while (start <= value->size()) {
    const std::size_t end = std::min(value->find(';', start), value->size());
    std::string field = TrimBlanks(value->substr(start, end - start));
    if (!field.empty() && field.back() != '/') field += '/';
    // /srv/Lor has become /srv/Lor/ by now, and its upper case equals a home of /SRV/LOR/.
    if (UpperCase(field) == home) return field;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

void StopWithoutInstallation(ProgramContext& ctx) {
  const std::string& home = ctx.install.HomeDir;
  std::string hostHome;
  try {
    // The empty HomeDir stands for the current directory, which the resolver is asked for as ".";
    // the notice shows hostHome beside a DOS name.
    hostHome = ResolveDosPath(ctx, home.empty() ? std::string(".") : home);
  } catch (const ProgramError&) {
    return;
  }
  // One file is enough to let the run go on: this notice is for a folder with none of them, not
  // for an incomplete installation.
  for (const char* name : {"Lorvant.opt", "Lorvant.cfg", "Lorvant.dat"}) {
    if (FileExists(ctx, InstallName(ctx, name))) return;
  }
  std::string where = HomeShown(ctx);
  if (home.empty()) {
    // With an error_code current_path does not throw, so the notice still appears when the current
    // folder cannot be read.
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    where = ec ? "the current folder" : current.string() + " (the current folder)";
  } else if (!IsNativePath(home)) {
    where += " (" + hostHome + ")";
  } else if (ctx.install.HomeFoundBy == 1) {
    // A folder that is not there keeps the upper case HomeDir is held in; LORVANT says how
    // the user spells it.
    where = AsLorvantSpellsIt(ctx, home).value_or(where);
  }
  // 1 and 2 are the marks FindHomeDir sets for LORVANT and PATH.
  const std::string found =
      ctx.install.HomeFoundBy == 1 ? "  That is the folder LORVANT names."
      : ctx.install.HomeFoundBy == 2
          ? "  That is the first PATH folder that holds lorpurge and Lorvant.dat."
          : "  LORVANT names no folder and no PATH folder holds lorpurge and "
            "Lorvant.dat.";
  const std::string lines[] = {
      "Lorvantool Not Configured!",
      "No installation in " + where,
      "  (no Lorvant.opt, Lorvant.cfg or Lorvant.dat there).",
      found,
      "The folder is the one LORVANT names, else one on PATH, else the current one.",
      "lorvant-setup DIR BOARDDIR writes an installation; LORVANT=DIR then finds it.",
  };
  Grid& grid = ctx.screen->grid;
  grid.Color(kWhite, kBlack);
  grid.Clear();
  for (const std::string& line : lines) {
    grid.Print(line, true);
    ctx.screen->Notice(line);
  }
  ctx.channels.CloseAll();
  EndProgram(kExitInstallation);
}

std::string HomeShown(const ProgramContext& ctx) {
  const std::string& home = ctx.install.HomeDir;
  if (home.empty()) return "the current directory";
  // HomeDir is held upper-cased; a native one is shown as the host spells it.
  if (!IsNativePath(home)) return home;
  // HomeShown serves messages about failures, so a home that does not resolve is shown as held
  // instead of raising a second error.
  try {
    return ResolveDosPath(ctx, home);
  } catch (const ProgramError&) {
    return home;
  }
}

// The host path of the lock file goes into the details only; the cause goes to both the screen and
// the details.
void LockFileStop(ProgramContext& ctx, const std::string& lockFileHost, const std::string& cause) {
  StopWithNotice(ctx,
                 {"Lorvantool cannot make its lock file LORVANT.LCK in the home directory",
                  "  " + HomeShown(ctx), "  " + cause,
                  "The lock keeps two purges of this installation apart."},
                 {"host path: " + lockFileHost, cause});
}

// Only builds the text and stops nothing; fault must read on after the file name, as in "holds 0
// bytes".
std::string InstallFileFault(const ProgramContext& ctx, std::string_view name, const File& file,
                             const std::string& fault) {
  return InstallName(ctx, name) + " " + fault + " (" + file.path() + ")";
}

}  // namespace lorvant
