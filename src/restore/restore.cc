#include "restore/restore.h"

#include <sys/statvfs.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "archive/archive_name.h"
#include "board/board_config.h"
#include "commit/output.h"
#include "commit/output_buffer.h"
#include "commit/restore_record.h"
#include "errors/error_handler.h"
#include "errors/host_notice.h"
#include "errors/orderly_stop.h"
#include "errors/quiet_file_ops.h"
#include "install/install_files.h"
#include "report/purge_screen.h"
#include "restore/restore_merge.h"
#include "scan/call_judge.h"
#include "screen/palette.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "screen/ticks.h"
#include "system/channels.h"
#include "system/dos_path.h"
#include "system/exit_codes.h"
#include "system/folder.h"
#include "system/interrupt.h"
#include "system/program_end.h"
#include "system/program_error.h"
#include "system/trim.h"
#include "zip/zip_archive.h"

namespace lorvant {
namespace {

constexpr const char* kRestoreTitle = " Restore From Archive ";

// A restore refused before anything was changed: the exit code, the line that says why
// (naming what was wrong) and what was looked at.
struct Refusal {
  int code = kExitUsage;
  std::string message;
  std::vector<std::string> details;
};

struct ArchivedEntry {
  std::string name;  // as stored
  uint32_t crc = 0;
  uint64_t size = 0;
  std::string bytes;
};

struct Archive {
  std::string shown;  // as the account names it
  std::string host;
  std::string name;  // its own name, MMDDTXT.NNN
  RestoreKind kind = RestoreKind::kDownloadList;
  std::vector<ArchivedEntry> entries;
  ZipArchive zip;  // open from the check of its directory to the read of its entries
};

bool Digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// MMDDTXT.NNN or MMDDLOG.NNN, in any case: the kind, or nullopt for any other name.
std::optional<RestoreKind> ArchiveKindOf(const std::string& name) {
  std::string kind;
  if (!IsArchiveName(name, &kind)) return std::nullopt;
  return kind == "TXT." ? RestoreKind::kDownloadList : RestoreKind::kCallerLog;
}

std::string HexCrc(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIX32, crc);
  return text;
}

// The entry name without lorzip's "~N" for a second entry of a name (DOWNLOAD~2.OLD); upper
// case. Names with a folder part never get this far (EntryNameFault).
std::string EntryBase(const std::string& stored) {
  std::string base = UpperCase(stored);
  const std::size_t tilde = base.rfind('~');
  const std::size_t dot = base.rfind('.');
  if (tilde != std::string::npos && dot != std::string::npos && tilde < dot &&
      Digits(std::string_view(base).substr(tilde + 1, dot - tilde - 1))) {
    base.erase(tilde, dot - tilde);
  }
  return base;
}

// What is wrong with an entry's stored name, empty when nothing: a purge stores its
// purged-lines file under its bare DOS name, NAME.OLD. A control character would forge lines
// of RESTORED and of the account, a blank would cut its line of RESTORED short; a folder part
// would name another file than the log's own.
std::string EntryNameFault(const std::string& name) {
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return "holds a control character";
    if (c == ' ') return "holds a blank";
  }
  if (name.find_first_of("/\\:") != std::string::npos) return "has a folder part";
  const std::string base = EntryBase(name);
  if (base.size() < 5 || base.substr(base.size() - 4) != ".OLD") {
    return "is no purged-lines file (NAME.OLD)";
  }
  return {};
}

// The name shown for an entry whose name is refused: control characters as \xNN.
std::string ShownEntryName(const std::string& name) {
  std::string shown;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

// The archive's directory: every entry's name, CRC and size as its header claims them, the
// names checked. Nothing is inflated yet, and nothing is allocated on a header's word.
void ReadDirectory(zip_t* za, Archive& archive) {
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count <= 0)
    throw Refusal{kExitUsage, archive.shown + " holds no entries: not an archive of lorpurge", {}};
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
        (st.valid & kNeeded) != kNeeded) {
      throw Refusal{
          kExitUsage,
          archive.shown + " is damaged: entry " + std::to_string(i + 1) + " cannot be read",
          {zip_strerror(za)}};
    }
    ArchivedEntry entry{st.name, st.crc, st.size, {}};
    const std::string fault = EntryNameFault(entry.name);
    if (!fault.empty()) {
      throw Refusal{kExitUsage,
                    archive.shown + " is not an archive of lorpurge: its entry " +
                        ShownEntryName(entry.name) + " " + fault,
                    {}};
    }
    for (const ArchivedEntry& before : archive.entries) {
      if (UpperCase(before.name) == UpperCase(entry.name)) {
        throw Refusal{kExitUsage,
                      archive.shown + " is damaged: it holds the entry " + entry.name + " twice",
                      {}};
      }
    }
    archive.entries.push_back(std::move(entry));
  }
}

// Entry i inflated in pieces: the bytes read, never more than room. libzip fails the read
// of an entry whose bytes do not match its CRC; the count read must be the size the header
// gives, and a header that claims more than the log could hold is not taken at its word:
// only what really comes out of the archive counts.
void InflateEntry(zip_t* za, zip_int64_t i, const Archive& archive, ArchivedEntry& entry,
                  uint64_t room) {
  const ZipEntry file(zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0));
  if (!file) {
    throw Refusal{kExitUsage,
                  archive.shown + " is damaged: " + entry.name + " cannot be read",
                  {zip_strerror(za)}};
  }
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string piece(kPiece, '\0');
  for (;;) {
    const zip_int64_t got = zip_fread(file.get(), piece.data(), piece.size());
    if (got < 0) {
      throw Refusal{kExitUsage,
                    archive.shown + " is damaged: " + entry.name + " fails its check (CRC " +
                        HexCrc(entry.crc) + ", " + std::to_string(entry.size) + " bytes)",
                    {zip_file_strerror(file.get())}};
    }
    if (got == 0) break;
    if (entry.bytes.size() + static_cast<uint64_t>(got) > room) {
      throw Refusal{kExitUsage,
                    archive.shown + ": " + entry.name + " holds more than its log could hold (" +
                        std::to_string(room) + " bytes at most); it is not restored",
                    {"its header claims " + std::to_string(entry.size) + " bytes"}};
    }
    if (entry.bytes.size() + static_cast<uint64_t>(got) > entry.size) {
      throw Refusal{kExitUsage,
                    archive.shown + " is damaged: " + entry.name + " holds more than the " +
                        std::to_string(entry.size) + " bytes its header gives",
                    {}};
    }
    entry.bytes.append(piece.data(), static_cast<std::size_t>(got));
  }
  if (entry.bytes.size() != entry.size) {
    throw Refusal{kExitUsage,
                  archive.shown + " is damaged: " + entry.name + " holds " +
                      std::to_string(entry.bytes.size()) + " bytes, not " +
                      std::to_string(entry.size),
                  {}};
  }
}

// The form a purge gives its purged-lines file, checked once the entry is read whole: a
// caller log's starts with the separator record; every line of a Download.txt's ends with
// its CR LF (a purge writes no line without one), so that no line of it can join the line
// after it in the log. A caller log's last record cut short is completed to the record length,
// as the purge completes the last record of a call it carries: the calls after it in the log
// keep starting on records of their own.
void CheckEntryForm(const Archive& archive, ArchivedEntry& entry) {
  if (archive.kind == RestoreKind::kCallerLog) {
    if (entry.bytes.compare(0, kCallerRecordSize, SeparatorRecord()) != 0) {
      throw Refusal{kExitUsage,
                    archive.shown + " is not an archive of lorpurge: " + entry.name +
                        " does not start with the separator record of a purge",
                    {}};
    }
    entry.bytes += LastRecordCompletion(entry.bytes);
    return;
  }
  if (!entry.bytes.empty() && entry.bytes.back() != '\n') {
    throw Refusal{kExitUsage,
                  archive.shown + " is damaged: the last line of " + entry.name +
                      " has no line end, which a purge never writes",
                  {}};
  }
}

// Every entry inflated and checked, room bytes at most in all. Two entries with the same
// bytes are one purge's file stored twice: their lines would come back twice.
void ReadEntries(zip_t* za, Archive& archive, uint64_t room) {
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    ArchivedEntry& entry = archive.entries[i];
    InflateEntry(za, static_cast<zip_int64_t>(i), archive, entry, room);
    room -= entry.bytes.size();
    for (std::size_t j = 0; j < i; ++j) {
      const ArchivedEntry& before = archive.entries[j];
      if (before.crc == entry.crc && before.bytes == entry.bytes) {
        throw Refusal{kExitUsage,
                      archive.shown + " is damaged: its entries " + before.name + " and " +
                          entry.name + " hold the same entries",
                      {}};
      }
    }
    CheckEntryForm(archive, entry);
  }
}

// The archive named on the command line, opened and its directory read and checked.
// Nothing is written.
Archive OpenArchive(ProgramContext& ctx, const std::string& given) {
  Archive archive;
  // A host path as given; a DOS path (C:\LOR\1221TXT.001) as the board's files name them; a
  // bare name in the home folder.
  const bool isPath = given.find('/') != std::string::npos;
  const bool isDosPath = !isPath && given.find_first_of("\\:") != std::string::npos;
  const std::string dosName = isDosPath ? given : ctx.install.HomeDir + given;
  try {
    archive.host = isPath ? given : ResolveDosPath(ctx, dosName);
  } catch (const ProgramError& error) {
    throw Refusal{kExitUsage, "Archive not found: " + given, {error.detail()}};
  }
  archive.shown = isPath ? given : ShownPath(dosName, archive.host);
  archive.name = BaseName(archive.host);
  const auto kind = ArchiveKindOf(archive.name);
  if (!kind) {
    throw Refusal{kExitUsage,
                  archive.shown + " is not an archive of lorpurge (MMDDTXT.NNN or MMDDLOG.NNN)",
                  {}};
  }
  archive.kind = *kind;
  UniqueFd fd;
  try {
    const Folder folder = Folder::OfFile(ctx.files, archive.host);
    const EntryKind what = folder.Kind(archive.name);
    if (what == EntryKind::kMissing) {
      throw Refusal{
          kExitUsage, "Archive not found: " + archive.shown, {"host path: " + archive.host}};
    }
    if (what != EntryKind::kFile) {
      throw Refusal{kExitUsage,
                    archive.shown + " is not a regular file; it is not read",
                    {"host path: " + archive.host}};
    }
    fd = folder.OpenForRead(archive.name);
  } catch (const ProgramError& error) {
    throw Refusal{kExitUsage, "Archive cannot be read: " + archive.shown, {error.detail()}};
  }
  archive.zip = ZipArchive::Read(std::move(fd), ZIP_CHECKCONS);
  if (!archive.zip) {
    throw Refusal{kExitUsage,
                  archive.shown + " is not a ZIP archive of lorpurge",
                  {"host path: " + archive.host, archive.zip.openError()}};
  }
  ReadDirectory(archive.zip.get(), archive);
  return archive;
}

// ---- The log the entries came from ---------------------------------------------------------

struct LogMatch {
  std::string logPath;
  LogEngine engine = LogEngine::kDownloadList;
};

std::string DosBase(const std::string& path) {
  return UpperCase(DosName(std::string_view(path).substr(path.find_last_of("/\\") + 1)));
}

// The log that node record node names for the kind, as the purges find it ("" for none);
// the record and PCBoard.dat are read into the board state. False after a stop that was
// shown and logged (outcome in code).
bool NodeLog(ProgramContext& ctx, RestoreKind kind, int node, std::string& log, int& code) {
  if (!ReadNodeRecord(ctx, node)) {
    code = kExitInstallation;
    return false;
  }
  if (!ReadPcbDat(ctx)) {
    code = kExitBoardFileMissing;
    return false;
  }
  if (kind == RestoreKind::kDownloadList) {
    log = DownloadLogPath(ctx);
  } else {
    const bool named = ctx.board.PcbLines.size() >= kCallerLogLine &&
                       !TrimBlanks(ctx.board.PcbLines[kCallerLogLine - 1]).empty();
    log = named ? CallerLogPath(ctx) : std::string();
  }
  ctx.channels.CloseAll();
  return true;
}

bool SideFileOf(RestoreKind kind, const std::string& log, const std::string& base) {
  if (log.empty()) return false;
  return kind == RestoreKind::kDownloadList ? DosBase(WithExtension(log, "OLD")) == base
                                            : DosBase(log) + ".OLD" == base;
}

// Whether two logs the board names are one file: the same name, or names of one host file.
bool SameLog(ProgramContext& ctx, const std::string& a, const std::string& b) {
  if (UpperCase(a) == UpperCase(b)) return true;
  try {
    const std::string hostA = ResolveDosPath(ctx, a), hostB = ResolveDosPath(ctx, b);
    if (hostA == hostB) return true;
    const Folder folderA = Folder::OfFile(ctx.files, hostA),
                 folderB = Folder::OfFile(ctx.files, hostB);
    const struct stat stA = folderA.Stat(BaseName(hostA)), stB = folderB.Stat(BaseName(hostB));
    return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
  } catch (const ProgramError&) {
    return false;
  }
}

struct NodeMatch {
  int node = 0;
  std::string log;
};

// The log of the installation whose purged-lines file is named base, through the board
// access of the purges: among the node records (only record onlyNode when it is not 0), the
// logs whose side file has that name. nullopt after a stop that was shown and logged
// (outcome in code); a Refusal when no log, or more than one file, has it.
std::optional<LogMatch> FindLog(ProgramContext& ctx, const Archive& archive,
                                const std::string& base, int onlyNode, int& code) {
  EnterBoardAccess(ctx);
  const int records = std::max(NodeRecordCount(ctx), 1);
  if (onlyNode > records) {
    throw Refusal{kExitUsage,
                  "--node " + std::to_string(onlyNode) + ": Lorvant.cfg holds " +
                      std::to_string(records) + " node records",
                  {}};
  }
  std::vector<NodeMatch> matches;
  for (int node = 1; node <= records; ++node) {
    if (onlyNode != 0 && node != onlyNode) continue;
    std::string log;
    if (!NodeLog(ctx, archive.kind, node, log, code)) return std::nullopt;
    if (!SideFileOf(archive.kind, log, base)) continue;
    const bool known = std::any_of(matches.begin(), matches.end(),
                                   [&](const NodeMatch& m) { return SameLog(ctx, m.log, log); });
    if (!known) matches.push_back({node, log});
  }
  if (matches.empty()) {
    code = kExitUsage;
    return std::nullopt;
  }
  if (matches.size() > 1) {
    const NodeMatch &first = matches[0], &second = matches[1];
    throw Refusal{kExitUsage,
                  archive.shown + ": " + base + " may be the side file of node " +
                      std::to_string(first.node) + "'s log " + first.log + " or of node " +
                      std::to_string(second.node) + "'s log " + second.log +
                      "; say which with --node N",
                  {}};
  }
  // The board state as the chosen node's, for the rest of the run.
  std::string log;
  if (!NodeLog(ctx, archive.kind, matches[0].node, log, code)) return std::nullopt;
  if (archive.kind == RestoreKind::kCallerLog) {
    ctx.board.NodeNumber = static_cast<int16_t>(matches[0].node);
  }
  return LogMatch{matches[0].log, archive.kind == RestoreKind::kDownloadList
                                      ? LogEngine::kDownloadList
                                      : LogEngine::kCallerLog};
}

// ---- RESTORED (commit/restore_record.h) ----------------------------------------------------

std::vector<RestoredEntryKey> EntryKeys(const Archive& archive) {
  std::vector<RestoredEntryKey> keys;
  for (const ArchivedEntry& entry : archive.entries) {
    keys.push_back({entry.name, entry.crc, entry.size});
  }
  return keys;
}

// The "when" of an earlier restore of this archive that is done, from RESTORED; nullopt
// when there is none. A "restoring" that a run left undecided is done when its log begins
// with the merged log it witnesses; with doneOnly it counts as not done yet, so that the run
// goes on to the purge lock, where it is decided and written down, and what the run that
// left it left beside the log is cleared.
std::optional<std::string> RestoredBefore(ProgramContext& ctx, const Archive& archive,
                                          bool doneOnly) {
  const std::optional<RestoreLine> last = LastRestoreLine(ctx, archive.name, EntryKeys(archive));
  if (!last || last->phase == RestorePhase::kUndone) return std::nullopt;
  if (last->phase == RestorePhase::kRestoring &&
      (doneOnly || LogBeginsWithWitness(ctx, last->witness) != std::optional<bool>(true))) {
    return std::nullopt;
  }
  return last->when.empty() ? std::string("at an unknown time") : "on " + last->when;
}

// The archive's lines of RESTORED for phase.
std::vector<RestoreLine> RecordLines(ProgramContext& ctx, const Archive& archive,
                                     RestorePhase phase, const RestoreWitness& witness) {
  std::vector<RestoreLine> lines;
  const std::string when = ctx.clock->DateText() + " " + ctx.clock->TimeText();
  for (const ArchivedEntry& entry : archive.entries) {
    lines.push_back({archive.name, entry.name, entry.crc, entry.size, phase, when,
                     phase == RestorePhase::kRestoring ? witness : RestoreWitness{}});
  }
  return lines;
}

// Once the log is replaced: "restored" after the "restoring" that is on disk. A failure
// leaves the "restoring", which the log itself now decides as done.
void RecordRestoreDone(ProgramContext& ctx, const Archive& archive) {
  try {
    AppendRestoreLines(ctx, RecordLines(ctx, archive, RestorePhase::kRestored, {}));
  } catch (const ProgramError& error) {
    const std::string message =
        "Warning: the restore is done, but RESTORED could not take its last line";
    ctx.screen->Report(message);
    LogOrderlyStop(ctx, message,
                   {"the next run writes it, as the log shows the restore done", error.detail()});
  }
}

// ---- The run -------------------------------------------------------------------------------

[[noreturn]] void Refuse(ProgramContext& ctx, const Refusal& refusal) {
  ctx.screen->grid.Color(kWhite, kBlack);
  ctx.screen->grid.Locate(3, 1);
  ctx.screen->grid.Print(refusal.message, true);
  ctx.screen->Report(refusal.message);
  HostNotice(ctx, refusal.message);
  EndOrderlyStop(ctx, refusal.code, refusal.message, refusal.details);
}

std::string LogText(ProgramContext& ctx) {
  return Guarded(ctx, [&] {
    File& log = *ctx.channels.Get(kLogChannel);
    std::string text(static_cast<std::size_t>(log.Length()), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
      const std::size_t got =
          log.ReadAt(static_cast<int64_t>(done), text.data() + done, text.size() - done);
      if (got == 0) break;
      done += got;
    }
    text.resize(done);
    return text;
  });
}

// What --list says of an entry: the line, or the call's first record and its records.
std::string ListLine(const RestoreUnit& unit, RestoreKind kind) {
  std::string_view bytes = unit.bytes;
  if (kind == RestoreKind::kDownloadList) {
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
    return "Restore > " + std::string(bytes);
  }
  const std::size_t records = (bytes.size() + kCallerRecordSize - 1) / kCallerRecordSize;
  const std::string first = TrimBlanks(RecordText(bytes.substr(0, kCallerRecordSize)));
  return "Restore > " + first + "  (" + std::to_string(records) + " records)";
}

int ShowRestoreTotals(ProgramContext& ctx, const Archive& archive, const std::string& log,
                      uint64_t restored, uint64_t inLog) {
  OpenPurgePanel(ctx, 8, 17, kRestoreTitle);
  Panels& panels = ctx.screen->panels;
  panels.PanelLocate(2, 1);
  panels.PanelColor(kYellow, kBlack);
  panels.PanelPrint(4, ctx.mode.dryRun ? "* WOULD BE RESTORED *" : "* RESTORED *");
  panels.PanelColor(kWhite, kBlack);
  panels.PanelLocate(4, 1);
  panels.PanelPrint(4, "From: " + archive.shown);
  panels.PanelPrint(4, "Into: " + log);
  panels.PanelLocate(7, 1);
  panels.PanelPrint(4, "Entries Put Back :" + std::to_string(restored));
  panels.PanelPrint(4, "Entries Kept In The Log :" + std::to_string(inLog));
  WaitToBeRead(ctx, 18);
  ctx.screen->grid.Color(kWhite, kBlack);
  ctx.screen->grid.Locate(24, 1);
  return ctx.mode.dryRun ? kExitNothingDone : kExitPurged;
}

// The archive's entries as units in one list, each entry's in its own order, merged by time.
std::vector<RestoreUnit> ArchivedUnits(ProgramContext& ctx, const Archive& archive,
                                       uint64_t& entries) {
  std::vector<RestoreUnit> units;
  entries = 0;
  const std::string today = ctx.clock->DateText();
  for (const ArchivedEntry& entry : archive.entries) {
    const RestoreSplit split = SplitArchiveForRestore(entry.bytes, archive.kind, today);
    entries += split.entries;
    units = MergeUnits(units, split.units);
  }
  return units;
}

// The archive named on the command line, its directory read and checked, or the refusal
// shown.
Archive CheckedArchive(ProgramContext& ctx, const std::string& given) {
  Archive archive;
  try {
    archive = OpenArchive(ctx, given);
  } catch (const Refusal& refusal) {
    ctx.run.archive = given;
    Refuse(ctx, refusal);
  }
  ctx.run.archive = archive.shown;
  // Every entry of one archive comes from one log: a purge archives one log's entries.
  const std::string base = EntryBase(archive.entries.front().name);
  for (const ArchivedEntry& entry : archive.entries) {
    if (EntryBase(entry.name) != base) {
      Refuse(ctx, {kExitUsage,
                   archive.shown + " holds the entries of more than one log (" + base + ", " +
                       EntryBase(entry.name) + "); restore it by hand",
                   {}});
    }
  }
  return archive;
}

// The log the archive's entries came from, there on the board; otherwise the stop is shown.
LogMatch ExistingLog(ProgramContext& ctx, const Archive& archive) {
  const std::string base = EntryBase(archive.entries.front().name);
  int code = kExitUsage;
  std::optional<LogMatch> match;
  try {
    match = FindLog(ctx, archive, base, ctx.mode.restoreNode, code);
  } catch (const Refusal& refusal) {
    Refuse(ctx, refusal);
  }
  if (!match) {
    if (code != kExitUsage) EndProgram(code);  // the notice has been shown and logged
    Refuse(ctx, {kExitUsage,
                 archive.shown + ": " + base + " is the side file of no log of this installation",
                 {"the logs are those that PCBoard.dat names for each record of Lorvant.cfg"}});
  }
  ctx.run.logPath = match->logPath;
  if (std::any_of(match->logPath.begin(), match->logPath.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    Refuse(ctx, {kExitUsage, "The log's name in PCBoard.dat holds a control character", {}});
  }
  if (!BoardFileExists(ctx, match->logPath)) {
    MissingFileNotice(ctx, match->logPath, HostPathLookedAt(ctx, match->logPath));
    LogMissingBoardFile(ctx, match->logPath);
    ctx.channels.CloseAll();
    EndProgram(kExitBoardFileMissing);
  }
  return *match;
}

// The most a DOS file holds: the board can use no longer log.
constexpr uint64_t kDosFileLimit = 0xFFFFFFFFu;

// How many bytes the archive's entries may hold in all: what the log can grow by as a DOS
// file, and no more than its disk has free for the new log.
uint64_t RoomInLog(ProgramContext& ctx, const LogMatch& match) {
  return Guarded(ctx, [&] {
    const std::string host = ResolveDosPath(ctx, match.logPath);
    const Folder folder = Folder::OfFile(ctx.files, host);
    const auto length =
        static_cast<uint64_t>(std::max<off_t>(folder.Stat(BaseName(host)).st_size, 0));
    uint64_t room = length < kDosFileLimit ? kDosFileLimit - length : 0;
    struct statvfs vfs {};
    if (::statvfs(DirName(host).c_str(), &vfs) == 0) {
      room = std::min<uint64_t>(room, uint64_t{vfs.f_bavail} * vfs.f_frsize);
    }
    return room;
  });
}

// Every entry of the archive inflated and checked, or the refusal shown. Nothing is written.
void ReadArchivedEntries(ProgramContext& ctx, Archive& archive, const LogMatch& match) {
  const uint64_t room = RoomInLog(ctx, match);
  try {
    ReadEntries(archive.zip.get(), archive, room);
  } catch (const Refusal& refusal) {
    Refuse(ctx, refusal);
  }
  archive.zip = ZipArchive();
}

// Refused when RESTORED shows the archive restored; the side files a PrepareOutput made
// (files) go again, so that nothing is left changed. Before the purge lock (no files) only a
// restore recorded as done refuses.
void RefuseIfRestored(ProgramContext& ctx, const Archive& archive, const PurgeFiles* files) {
  const auto when = RestoredBefore(ctx, archive, files == nullptr);
  if (!when) return;
  if (files != nullptr) {
    ctx.channels.CloseAll();
    int16_t failed = 0;
    DeleteFile(ctx, files->newHost, failed);
    DeleteFile(ctx, files->oldHost, failed);
    ctx.progress.sideFiles.clear();
  }
  Refuse(ctx, {kExitUsage,
               archive.shown + " was restored " + *when + "; it is not restored again",
               {std::string("listed in ") + HomeShown(ctx) + kRestoredListName}});
}

// The summary's counts: the log's entries, and those put back (0 until the log is replaced).
void RecordCounts(ProgramContext& ctx, const RestoreSplit& log, uint64_t restored) {
  ctx.run.counted = true;
  ctx.run.scanned = log.entries;
  ctx.run.purged = 0;
  ctx.run.kept = log.entries + restored;
  ctx.run.restored = restored;
}

// The merged log into the kept-lines file; its witness, which the log begins with once the
// restore is done (nothing is written in a dry run).
RestoreWitness WriteMerged(ProgramContext& ctx, const RestoreSplit& log,
                           const std::vector<RestoreUnit>& archived, const std::string& logPath) {
  RestoreWitness witness{logPath, {}};
  if (ctx.mode.dryRun) return witness;
  uLong crc = crc32_z(0, nullptr, 0);
  Guarded(ctx, [&] {
    OutputBuffer out(ctx, *ctx.channels.Get(kNewChannel));
    auto add = [&](std::string_view bytes) {
      if (bytes.empty()) return;  // an empty view may have no data at all
      out.Append(bytes);
      crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
      witness.merged.length += static_cast<int64_t>(bytes.size());
    };
    add(log.head);
    for (const RestoreUnit& unit : MergeUnits(log.units, archived)) add(unit.bytes);
    out.Flush();
  });
  witness.merged.crc = static_cast<uint32_t>(crc);
  return witness;
}

// What the archive puts back, or the refusal when that is nothing.
std::vector<RestoreUnit> UnitsToPutBack(ProgramContext& ctx, const Archive& archive,
                                        uint64_t& restored) {
  std::vector<RestoreUnit> units = ArchivedUnits(ctx, archive, restored);
  if (units.empty()) {
    Refuse(ctx, {kExitUsage, archive.shown + " holds no entries to put back", {}});
  }
  return units;
}

// The log replaced by the merged one, RESTORED in two phases around it: "restoring" with the
// witness on disk right before the rename, taken back when the replacement fails, and
// "restored" once it is done.
void ReplaceAndRecord(ProgramContext& ctx, PurgeFiles& files, const Archive& archive,
                      const RestoreSplit& log, const RestoreWitness& witness) {
  std::optional<int64_t> recordedFrom;
  FinishRestore(
      ctx, files, static_cast<int64_t>(log.consumed),
      [&] {
        recordedFrom =
            AppendRestoreLines(ctx, RecordLines(ctx, archive, RestorePhase::kRestoring, witness));
      },
      [&] {
        if (recordedFrom) TakeBackRestoreLines(ctx, *recordedFrom);
      });
  if (!ctx.mode.dryRun) RecordRestoreDone(ctx, archive);
}

}  // namespace

int RestoreArchive(ProgramContext& ctx, const std::string& given) {
  ctx.run.command = "--restore";
  DrawRestoreHeader(*ctx.screen);
  // The installation as the purges read it (the home folder holds the archives).
  EnterBoardAccess(ctx);
  Archive archive = CheckedArchive(ctx, given);
  const LogMatch match = ExistingLog(ctx, archive);
  RefuseIfRestored(ctx, archive, nullptr);
  ReadArchivedEntries(ctx, archive, match);
  uint64_t restored = 0;
  const std::vector<RestoreUnit> units = UnitsToPutBack(ctx, archive, restored);
  ctx.channels.Close(kNodeChannel);

  // Under the purge lock from here on; every restore that an earlier run left undecided in
  // RESTORED is decided first.
  PurgeFiles files = PrepareOutput(ctx, match.logPath, match.engine);
  ctx.progress.restore = true;
  RefuseIfRestored(ctx, archive, &files);
  InterruptPoint(ctx);
  const std::string logText = LogText(ctx);
  const RestoreSplit log = SplitLogForRestore(logText, archive.kind, ctx.clock->DateText());
  if (ctx.mode.list) {
    for (const RestoreUnit& unit : units) ctx.screen->Report(ListLine(unit, archive.kind));
  }
  const std::string logShown = ShownPath(match.logPath, files.logHost);
  ctx.screen->Report((ctx.mode.dryRun ? "Would put back " : "Putting back ") +
                     std::to_string(restored) + " entries of " + archive.shown + " into " +
                     logShown);
  // Until the log is replaced, nothing is put back.
  RecordCounts(ctx, log, ctx.mode.dryRun ? restored : 0);
  const RestoreWitness witness = WriteMerged(ctx, log, units, match.logPath);
  ReplaceAndRecord(ctx, files, archive, log, witness);
  RecordCounts(ctx, log, restored);
  // A stop asked for while the log was handed over ends the run now: the restore is done.
  InterruptPoint(ctx);
  return ShowRestoreTotals(ctx, archive, logShown, restored, log.entries);
}

}  // namespace lorvant
