/*
 * Keeps the list of restored archive entries in the home directory, a text file that grows by one
 * line for each step of a restore. ParseRestoreLines reads it in file order, and the last line
 * about an entry is the one that counts. A restoring line carries a witness, the length and
 * checksum the log's beginning has once the restore is in it. SettleRestores compares the log with
 * that witness and appends a restored or undone line. AppendRestoreLines and TakeBackRestoreLines
 * work as a pair: the length returned by the first is what the second cuts the list back to.
 */
#include "commit/restore_record.h"

#include <fcntl.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <tuple>

#include "errors/error_handler.h"
#include "screen/screen.h"
#include "system/dos_path.h"
#include "system/file.h"
#include "system/folder.h"
#include "system/program_error.h"
#include "system/trim.h"

namespace lorvant {
namespace {

// These words are also the keys ParseLine looks for, so a change here must be made there too, and
// lists already on disk would still hold the old word.
const char* PhaseWord(RestorePhase phase) {
  switch (phase) {
    case RestorePhase::kRestoring:
      return "restoring";
    case RestorePhase::kUndone:
      return "undone";
    case RestorePhase::kRestored:
      break;
  }
  return "restored";
}

// Eight digits and the closing NUL fill the nine bytes; 77 becomes "0000004D".
std::string Hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIX32, value);
  return text;
}

// The whole word must be digits of the base: "3x" gives nullopt, not 3, and so does a sign.
std::optional<uint64_t> Number(std::string_view text, int base) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

// The next blank-separated word of rest, taken off it.
std::string_view NextWord(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // Without a further blank, find returns npos and the minimum makes the word reach to the end. An
  // empty word thus means that the line is used up.
  const std::size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// One line without its line end; nullopt for a line that is not one of ours.
std::optional<RestoreLine> ParseLine(std::string_view text) {
  RestoreLine line;
  line.archive = NextWord(text);
  line.entry = NextWord(text);
  if (line.archive.empty() || line.entry.empty()) return std::nullopt;
  // Flags, not the values, tell whether a field was there, since a size or checksum of 0 is valid.
  bool phase = false, crc = false, size = false;
  for (std::string_view word = NextWord(text); !word.empty(); word = NextWord(text)) {
    const std::size_t eq = word.find('=');
    // Words without "=" are passed over, and so are unknown keys further down, so additional
    // fields do not spoil a line.
    if (eq == std::string_view::npos) continue;
    const std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
    // NextWord left the blank at the front of text, so value and text join up unchanged: "C:\MY"
    // and " DIR\X" give "C:\MY DIR\X". The log must therefore stay the last field written by
    // RestoreLineText.
    if (key == "log") {
      // The board's name of the log takes the rest of the line.
      line.witness.logPath = TrimBlanks(std::string(value) + std::string(text));
      break;
    }
    // The value is read in both bases before the key is known, and each branch takes its own: "12"
    // is 18 for crc but 12 for size.
    const std::optional<uint64_t> hex = Number(value, 16), dec = Number(value, 10);
    if (key == "crc" && hex) {
      line.crc = static_cast<uint32_t>(*hex), crc = true;
    } else if (key == "size" && dec) {
      line.size = *dec, size = true;
    } else if (key == "bytes" && dec) {
      line.witness.merged.length = static_cast<int64_t>(*dec);
    } else if (key == "logcrc" && hex) {
      line.witness.merged.crc = static_cast<uint32_t>(*hex);
    } else if (key == "restoring" || key == "restored" || key == "undone") {
      line.phase = key == "restoring" ? RestorePhase::kRestoring
                   : key == "undone"  ? RestorePhase::kUndone
                                      : RestorePhase::kRestored;
      line.when = std::string(value);
      // The moment is written as date, blank, time, so the time is a word of its own. Left to the
      // loop, it would be skipped for having no "=".
      const std::string_view time = NextWord(text);
      if (!time.empty()) line.when.append(" ").append(time);
      phase = true;
    }
  }
  if (!phase || !crc || !size) return std::nullopt;
  // A "restoring" without its witness decides nothing: it is taken as never done.
  if (line.phase == RestorePhase::kRestoring &&
      (line.witness.logPath.empty() || line.witness.merged.length <= 0)) {
    // This changes the line as read, not the file. SettleRestores then passes it over, and
    // LastRestoreLine reports it as undone.
    line.phase = RestorePhase::kUndone;
  }
  return line;
}

Folder HomeFolder(ProgramContext& ctx) {
  const std::string& home = ctx.install.HomeDir;
  // An empty home directory stands for the current one.
  return Folder::Open(ctx.files, home.empty() ? std::string(".") : ResolveDosPath(ctx, home));
}

std::string ReadList(ProgramContext& ctx) {
  return Guarded(ctx, [&] {
    const Folder home = HomeFolder(ctx);
    // A list that is missing, or is not a regular file, reads as empty, which gives no lines.
    if (home.Kind(kRestoredListName) != EntryKind::kFile) return std::string();
    File file =
        File::FromDescriptor(home.OpenForRead(kRestoredListName).Release(),
                             home.PathOf(kRestoredListName), OpenKind::kBinary, home.disk());
    std::string text(static_cast<std::size_t>(file.Length()), '\0');
    // Cut to the bytes really read, so that no NUL padding reaches the parser.
    text.resize(file.ReadAt(0, text.data(), text.size()));
    return text;
  });
}

using EntryId = std::tuple<std::string, std::string, uint32_t, uint64_t>;

// Names compare without regard to case. Checksum and size belong to the identity, so two entries
// of the same name with different contents are followed separately.
EntryId IdOf(const RestoreLine& line) {
  return {UpperCase(line.archive), UpperCase(line.entry), line.crc, line.size};
}

}  // namespace

std::string RestoreLineText(const RestoreLine& line) {
  std::string text = line.archive + " " + line.entry + " crc=" + Hex(line.crc) +
                     " size=" + std::to_string(line.size) + " " + PhaseWord(line.phase) + "=" +
                     line.when;
  // Just the restoring phase still has to be decided, so it alone carries the witness.
  if (line.phase == RestorePhase::kRestoring) {
    text += " bytes=" + std::to_string(line.witness.merged.length) +
            " logcrc=" + Hex(line.witness.merged.crc) + " log=" + line.witness.logPath;
  }
  return text + "\r\n";
}

// Lines come back in file order, which the callers rely on to find the newest; those ParseLine
// refuses are dropped silently.
std::vector<RestoreLine> ParseRestoreLines(std::string_view text) {
  std::vector<RestoreLine> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) break;  // torn: no line
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (auto parsed = ParseLine(line)) lines.push_back(std::move(*parsed));
  }
  return lines;
}

std::optional<RestoreLine> LastRestoreLine(ProgramContext& ctx, const std::string& archive,
                                           const std::vector<RestoredEntryKey>& entries) {
  std::optional<RestoreLine> last;
  for (RestoreLine& line : ParseRestoreLines(ReadList(ctx))) {
    // No early exit: a later match replaces an earlier one, so the result is the newest line about
    // any of the entries, or nullopt if none matches.
    for (const RestoredEntryKey& key : entries) {
      if (IdOf(line) == EntryId{UpperCase(archive), UpperCase(key.entry), key.crc, key.size}) {
        last = line;
      }
    }
  }
  return last;
}

// Three answers: true, false, and nullopt for a log that could not be opened or read, which must
// not be mistaken for a log without the restore.
std::optional<bool> LogBeginsWithWitness(ProgramContext& ctx, const RestoreWitness& witness) {
  try {
    const std::string host = ResolveDosPath(ctx, witness.logPath);
    const Folder folder = Folder::OfFile(ctx.files, host);
    const File file = File::FromDescriptor(folder.OpenForRead(BaseName(host)).Release(), host,
                                           OpenKind::kBinary, folder.disk());
    return BeginsWith(file, witness.merged);
  } catch (const ProgramError&) {
    return std::nullopt;
  }
}

// Returns the list's length before the append, for TakeBackRestoreLines.
int64_t AppendRestoreLines(ProgramContext& ctx, const std::vector<RestoreLine>& lines) {
  const Folder home = HomeFolder(ctx);
  // Must be asked before the open below, because O_CREAT makes the file.
  const bool fresh = home.Kind(kRestoredListName) == EntryKind::kMissing;
  File file = File::FromDescriptor(
      home.OpenForWrite(kRestoredListName, O_RDWR | O_APPEND | O_CREAT, 0644).Release(),
      home.PathOf(kRestoredListName), OpenKind::kBinary, home.disk());
  const int64_t before = file.Length();
  try {
    std::string text;
    // Starting as a line feed lets an empty list count as properly ended, so no blank line is put
    // in front.
    char last = '\n';
    if (before > 0) file.ReadAt(before - 1, &last, 1);
    if (last != '\n') text = "\r\n";  // a line torn by a power cut stays no line
    for (const RestoreLine& line : lines) text += RestoreLineText(line);
    file.Write(text);
    file.Sync();
    file.Close();
    // A new file's name lives in the folder, which needs its own flush to survive a power cut.
    if (fresh) home.Sync();
  } catch (const ProgramError&) {
    TakeBackRestoreLines(ctx, before);
    throw;
  }
  return before;
}

// Drops whatever follows length, so nothing else may have been appended since. Failure is returned
// and not thrown, so that AppendRestoreLines can rethrow its first error.
bool TakeBackRestoreLines(ProgramContext& ctx, int64_t length) {
  try {
    const Folder home = HomeFolder(ctx);
    File file =
        File::FromDescriptor(home.OpenForWrite(kRestoredListName, O_WRONLY).Release(),
                             home.PathOf(kRestoredListName), OpenKind::kBinary, home.disk());
    file.Truncate(length);
    file.Sync();
    file.Close();
    return true;
  } catch (const ProgramError&) {
    return false;
  }
}

void SettleRestores(ProgramContext& ctx) {
  std::map<EntryId, RestoreLine> last;
  // Later lines overwrite earlier ones, so a restoring line already followed by its outcome is not
  // looked at again.
  for (RestoreLine& line : ParseRestoreLines(ReadList(ctx))) last[IdOf(line)] = std::move(line);
  std::vector<RestoreLine> decided;
  // Entries restored together can share one witness; the log is then read once for all of them. A
  // failed look is remembered too, for this run.
  std::map<std::tuple<std::string, int64_t, uint32_t>, std::optional<bool>> looked;
  for (const auto& [id, line] : last) {
    if (line.phase != RestorePhase::kRestoring) continue;
    const auto key = std::make_tuple(UpperCase(line.witness.logPath), line.witness.merged.length,
                                     line.witness.merged.crc);
    if (!looked.contains(key)) looked[key] = LogBeginsWithWitness(ctx, line.witness);
    const std::optional<bool> done = looked[key];
    if (!done) continue;  // the log cannot be read now: the next run looks again
    RestoreLine settled = line;
    settled.phase = *done ? RestorePhase::kRestored : RestorePhase::kUndone;
    settled.when = ctx.clock->DateText() + " " + ctx.clock->TimeText();
    settled.witness = {};
    decided.push_back(std::move(settled));
  }
  if (decided.empty()) return;
  // Failing here does not end the program: the restoring lines are still in the list, so the
  // question can be settled later.
  try {
    AppendRestoreLines(ctx, decided);
  } catch (const ProgramError& error) {
    ctx.screen->Report("Warning: " + std::string(kRestoredListName) +
                       " could not be brought up to date; the next run does it (" + error.detail() +
                       ")");
  }
}

}  // namespace lorvant
