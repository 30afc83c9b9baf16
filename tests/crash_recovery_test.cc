// A purge killed in the middle, as a power cut or a kill -9 would end it: the real lorpurge
// runs headless on a board tree, is killed with SIGKILL (together with the archiver it
// started) at one of several moments, and then runs again with the real lorzip. At every
// moment each entry of the original log is in the log, in the pending folder or in an
// archive (twice is allowed, nowhere is not), the log is a complete file (the original or
// the kept entries, byte for byte), and the run after the crash archives what waits in the
// pending folder first and ends cleanly.
//
// The scan and the copy of the kept entries over the log are caught by watching the files
// of a log large enough to take a noticeable time; the archiver's moments are chosen
// exactly by a stub PKZIP on PATH that says where it is and then blocks on a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commit/output.h"
#include "support/board_fixture.h"
#include "support/purge_process.h"
#include "support/scratch_dir.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::PurgeProcess;
using testing::ReadHostFile;
using testing::ScratchDir;

// ---- The board's log ------------------------------------------------------------------------

struct Workload {
  LogEngine engine;
  int entries;  // Download.txt lines or call blocks; every tenth is old enough to go
};

std::string_view LogDosPath(LogEngine engine) {
  return engine == LogEngine::kDownloadList ? BoardFixture::kDownloadTxt : BoardFixture::kCallerLog;
}
std::string_view SideDosPath(LogEngine engine) {
  return engine == LogEngine::kDownloadList ? "C:\\PCB\\MAIN\\DOWNLOAD.NEW"
                                            : "C:\\PCB\\MAIN\\CALLER1.NEW";
}
const char* PurgeArgument(LogEngine engine) {
  return engine == LogEngine::kDownloadList ? "/TextDays:30" : "/CallDays:1:30";
}

// Every entry distinct, so that each can be followed to where it ends up.
std::string MakeLog(const Workload& work) {
  std::string out;
  if (work.engine == LogEngine::kCallerLog) out += testing::CallerSeparator();
  for (int i = 0; i < work.entries; ++i) {
    const std::string date = i % 10 == 3 ? "01-15-2026" : "12-01-2026";
    const std::string n = std::to_string(i);
    if (work.engine == LogEngine::kDownloadList) {
      out += testing::DownloadLine("USER " + std::to_string(i % 7), date, "F" + n + ".ZIP");
      out += "\r\n";
    } else {
      out +=
          testing::CallBlock(testing::ShortDate(date), "CALLER N" + n, 1, {"Caller Number: " + n});
    }
  }
  return out;
}

// The entries of a log's bytes: Download.txt lines with their CR LF, or caller-log records
// without the separators, which repeat. A piece at the end without its terminator, or
// shorter than a record, is an entry of its own, so that a cut one is seen.
std::vector<std::string_view> Entries(std::string_view bytes, LogEngine engine) {
  std::vector<std::string_view> entries;
  const std::string separator = testing::CallerSeparator();
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = testing::kCallerRecordBytes;
    if (engine == LogEngine::kDownloadList) {
      const std::size_t lf = bytes.find('\n', at);
      length = lf == std::string_view::npos ? bytes.size() - at : lf + 1 - at;
    }
    const std::string_view entry = bytes.substr(at, length);
    if (engine == LogEngine::kDownloadList || entry != separator) entries.push_back(entry);
    at += entry.size();
  }
  return entries;
}

// ---- What a clean run makes of the log ------------------------------------------------------

struct Reference {
  std::string original, kept, purged;  // the log before and after, the archived entry
};

std::string LogHost(const BoardFixture& board, LogEngine engine) {
  return board.Host(LogDosPath(engine));
}
std::string HomeHost(const BoardFixture& board) { return board.Host(BoardFixture::kHomeDir); }

// The archives of the home directory, by name (MMDDTXT.NNN, MMDDLOG.NNN).
std::vector<std::string> ArchiveNames(const BoardFixture& board) {
  static const std::regex kArchive("[0-9]{4}(TXT|LOG)\\.[0-9]{3}");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(HomeHost(board))) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, kArchive)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ProcessEnvironment(const BoardFixture& board, const std::string& path) {
  std::vector<std::string> env;
  const Environment boardEnv = board.Env();
  for (const std::string& entry : boardEnv.Entries()) {
    env.push_back(entry.starts_with("PATH=") ? "PATH=" + path : entry);
  }
  return env;
}

const Reference& CleanRun(const Workload& work) {
  static std::map<std::pair<LogEngine, int>, Reference> cache;
  Reference& ref = cache[{work.engine, work.entries}];
  if (!ref.original.empty()) return ref;
  BoardFixture board;
  board.WriteStandardBoard();
  ref.original = MakeLog(work);
  board.Write(LogDosPath(work.engine), ref.original);
  PurgeProcess run(ProcessEnvironment(board, "/usr/bin:/bin"), PurgeArgument(work.engine),
                   board.root() + "/clean-run.txt");
  EXPECT_EQ(kExitPurged, run.Wait()) << ReadHostFile(board.root() + "/clean-run.txt");
  ref.kept = ReadHostFile(LogHost(board, work.engine));
  const std::vector<std::string> archives = ArchiveNames(board);
  EXPECT_EQ(1u, archives.size());
  for (const auto& [name, bytes] : testing::ZipEntries(HomeHost(board) + "/" + archives.at(0))) {
    ref.purged = bytes;
  }
  EXPECT_FALSE(ref.kept.empty());
  EXPECT_FALSE(ref.purged.empty());
  EXPECT_NE(ref.original, ref.kept);
  return ref;
}

// ---- Where the entries are after a kill -----------------------------------------------------

struct Holdings {
  bool logExists = false;
  std::string log;
  std::map<std::string, std::string> pending;   // path under PENDING -> bytes
  std::map<std::string, std::string> archived;  // archive/entry -> bytes
  std::vector<std::string> unreadableArchives;
  std::vector<std::string> besideLog;  // names in the log's folder other than the board's
  std::string purgedBeside;            // the purged-lines file beside the log, if any
  std::vector<std::string> inHome;     // names in the home directory that are not ours
};

Holdings Look(const BoardFixture& board, LogEngine engine) {
  Holdings h;
  const std::string log = LogHost(board, engine);
  h.logExists = fs::is_regular_file(log);
  h.log = ReadHostFile(log);
  const fs::path pending = HomeHost(board) + "/PENDING";
  if (fs::is_directory(pending)) {
    for (const auto& entry : fs::recursive_directory_iterator(pending)) {
      // The records beside a waiting file (the archive it was handed to, what the scan knew
      // of its log) hold no entry.
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name == "ARCHIVE" || name == "SCANNED") continue;
      h.pending[fs::relative(entry.path(), pending).string()] = ReadHostFile(entry.path());
    }
  }
  for (const std::string& name : ArchiveNames(board)) {
    const auto entries = testing::ZipEntries(HomeHost(board) + "/" + name);
    if (entries.empty()) h.unreadableArchives.push_back(name);
    for (const auto& [entryName, bytes] : entries) h.archived[name + "/" + entryName] = bytes;
  }
  for (const auto& entry : fs::directory_iterator(fs::path(log).parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name != "DOWNLOAD.TXT" && name != "CALLER1") h.besideLog.push_back(name);
    if (name == "DOWNLOAD.OLD" || name == "CALLER1.OLD")
      h.purgedBeside = ReadHostFile(entry.path());
  }
  std::sort(h.besideLog.begin(), h.besideLog.end());
  static const std::regex kOurs("LORVANT\\.(OPT|CFG|DAT|LCK)|PENDING|[0-9]{4}(TXT|LOG)\\.[0-9]{3}");
  for (const auto& entry : fs::directory_iterator(HomeHost(board))) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, kOurs)) h.inHome.push_back(name);
  }
  std::sort(h.inHome.begin(), h.inHome.end());
  return h;
}

// Every entry of the original is held somewhere at least once, and nothing is held that is
// not an original entry (no entry cut or run together with another).
void ExpectNothingLost(const Reference& ref, const Holdings& h, LogEngine engine) {
  std::unordered_map<std::string_view, int> seen;
  for (std::string_view entry : Entries(ref.original, engine)) seen[entry] = 0;
  int strangers = 0;
  auto count = [&](const std::string& bytes, const std::string& where) {
    for (std::string_view entry : Entries(bytes, engine)) {
      auto it = seen.find(entry);
      if (it != seen.end()) {
        ++it->second;
      } else if (++strangers <= 3) {
        ADD_FAILURE() << "not an entry of the log, in " << where << ": " << entry;
      }
    }
  };
  count(h.log, "the log");
  for (const auto& [path, bytes] : h.pending) count(bytes, "PENDING/" + path);
  for (const auto& [name, bytes] : h.archived) count(bytes, name);
  int lost = 0;
  for (const auto& [entry, times] : seen) {
    if (times == 0 && ++lost <= 3) ADD_FAILURE() << "lost: " << entry;
  }
  EXPECT_EQ(0, lost) << "entries held nowhere";
  EXPECT_EQ(0, strangers) << "pieces that are no entry of the log";
  EXPECT_TRUE(h.logExists) << "the log is missing";
  EXPECT_TRUE(h.log == ref.original || h.log == ref.kept)
      << "the log is neither the original nor the kept entries (" << h.log.size() << " bytes)";
}

// After a clean run: every entry of the original is held exactly as often as the original
// holds it, in the log or the archives, and none waits any more.
void ExpectExactlyOnce(const Reference& ref, const Holdings& h, LogEngine engine) {
  std::unordered_map<std::string_view, int> count;
  for (std::string_view entry : Entries(ref.original, engine)) ++count[entry];
  for (std::string_view entry : Entries(h.log, engine)) --count[entry];
  for (const auto& [name, bytes] : h.archived) {
    for (std::string_view entry : Entries(bytes, engine)) --count[entry];
  }
  int twice = 0;
  for (const auto& [entry, left] : count) {
    if (left < 0 && ++twice <= 3) ADD_FAILURE() << "held " << 1 - left << " times: " << entry;
  }
  EXPECT_EQ(0, twice) << "entries held more than once";
}

std::string Describe(const Reference& ref, const Holdings& h) {
  std::string text = h.log == ref.original ? "log original"
                     : h.log == ref.kept   ? "log kept"
                                           : "log ?";
  int waiting = 0;
  for (const auto& [path, bytes] : h.pending) waiting += bytes == ref.purged;
  text += ", " + std::to_string(h.pending.size()) + " file(s) pending (" + std::to_string(waiting) +
          " holding the purged entries)";
  text += ", " + std::to_string(h.archived.size()) + " archived";
  if (!h.unreadableArchives.empty()) {
    text += ", " + std::to_string(h.unreadableArchives.size()) + " unreadable archive(s)";
  }
  for (const std::string& name : h.besideLog) text += ", beside the log: " + name;
  for (const std::string& name : h.inHome) text += ", in the home directory: " + name;
  return text;
}

// ---- The stub archiver ----------------------------------------------------------------------

enum class Moment {
  kScan,             // the side files are being written
  kCopyOverLog,      // the kept entries are copied beside the log
  kArchiverStarted,  // the archiver has begun writing the archive
  kArchiveWritten,   // the archiver has written the archive and not yet ended
  kLorzipWriting,    // the real lorzip is compressing into its temporary archive
};

bool UsesStub(Moment moment) {
  return moment == Moment::kArchiverStarted || moment == Moment::kArchiveWritten;
}

// A PKZIP on PATH that touches a marker when it is where the test wants it and then blocks
// reading a FIFO that nobody writes, until the kill.
class StubArchiver {
 public:
  explicit StubArchiver(Moment moment) : used_(UsesStub(moment)) {
    const std::string fifo = dir_ / "hold";
    EXPECT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string script = "#!/bin/sh\n";
    if (moment == Moment::kArchiveWritten) {
      script += "'" LORVANT_BINARY_DIR "/lorzip' \"$@\" || exit $?\n";
    } else {
      // The first bytes of an archive that never gets its directory.
      script += "printf 'PK\\003\\004\\024\\000half an archive' > \"$3\"\n";
    }
    script += ": > '" + marker() + "'\nread line < '" + fifo + "'\nexit 1\n";
    testing::WriteHostFile(dir_ / "PKZIP", script);
    fs::permissions(dir_ / "PKZIP", fs::perms::owner_all);
  }
  // PATH for a run: the stub first where the moment needs it, lorzip otherwise.
  std::string path() const { return used_ ? dir_.path() + ":/usr/bin:/bin" : "/usr/bin:/bin"; }
  std::string marker() const { return dir_ / "reached"; }
  bool reached() const { return fs::exists(marker()); }
  void Reset() const { fs::remove(marker()); }

 private:
  ScratchDir dir_;
  bool used_;
};

// ---- The table of kill points ---------------------------------------------------------------

struct KillPoint {
  const char* name;
  Workload work;
  Moment moment;
  int recoveriesKilled;  // runs after the crash that are killed at the archiver as well
};

void PrintTo(const KillPoint& point, std::ostream* os) { *os << point.name; }

// Logs of this size take a few tenths of a second to scan and to copy.
constexpr int kLargeDownloadList = 400000;
constexpr int kLargeCallerLog = 80000;
constexpr int kSmall = 2000;

const KillPoint kKillPoints[] = {
    {"DownloadListDuringTheScan", {LogEngine::kDownloadList, kLargeDownloadList}, Moment::kScan, 0},
    {"DownloadListWhileTheKeptEntriesAreCopiedOverTheLog",
     {LogEngine::kDownloadList, kLargeDownloadList},
     Moment::kCopyOverLog,
     0},
    {"DownloadListWhileTheArchiverWritesTheArchive",
     {LogEngine::kDownloadList, kSmall},
     Moment::kArchiverStarted,
     0},
    {"DownloadListAfterTheArchiverWroteTheArchive",
     {LogEngine::kDownloadList, kSmall},
     Moment::kArchiveWritten,
     0},
    {"DownloadListWhileLorzipCompresses",
     {LogEngine::kDownloadList, kLargeDownloadList},
     Moment::kLorzipWriting,
     0},
    {"DownloadListAndTheRunAfterItWhileArchivingWhatWaits",
     {LogEngine::kDownloadList, kSmall},
     Moment::kArchiverStarted,
     1},
    {"CallerLogDuringTheScan", {LogEngine::kCallerLog, kLargeCallerLog}, Moment::kScan, 0},
    {"CallerLogWhileTheKeptEntriesAreCopiedOverTheLog",
     {LogEngine::kCallerLog, kLargeCallerLog},
     Moment::kCopyOverLog,
     0},
    {"CallerLogAfterTheArchiverWroteTheArchive",
     {LogEngine::kCallerLog, kSmall},
     Moment::kArchiveWritten,
     0},
};

class CrashRecoveryTest : public ::testing::TestWithParam<KillPoint> {
 protected:
  void SetUp() override {
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    board_.WriteStandardBoard();
  }

  LogEngine engine() const { return GetParam().work.engine; }
  std::string LogFolder() const { return fs::path(LogHost(board_, engine())).parent_path(); }

  bool TempFileBesideLog() const {
    const std::string prefix =
        fs::path(LogHost(board_, engine())).filename().string() + ".lorvant-";
    for (const auto& entry : fs::directory_iterator(LogFolder())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && name.find("-old-") == std::string::npos) return true;
    }
    return false;
  }

  // lorzip writes the archive under a temporary name beside it (1221TXT.001.XXXXXX).
  bool LorzipTempFile() const {
    static const std::regex kTemp("[0-9]{4}(TXT|LOG)\\.[0-9]{3}\\..+");
    for (const auto& entry : fs::directory_iterator(HomeHost(board_))) {
      if (std::regex_match(entry.path().filename().string(), kTemp)) return true;
    }
    return false;
  }

  bool Reached(Moment moment, const StubArchiver& stub) const {
    std::error_code ec;
    switch (moment) {
      case Moment::kScan:
        return fs::file_size(board_.Host(SideDosPath(engine())), ec) > 0 && !ec;
      case Moment::kCopyOverLog:
        return TempFileBesideLog();
      case Moment::kLorzipWriting:
        return LorzipTempFile();
      default:
        return stub.reached();
    }
  }

  // Runs lorpurge with the stub on PATH and kills it at the moment; false when the program
  // ended before.
  bool RunAndKill(Moment moment, const StubArchiver& stub, const std::string& output) {
    stub.Reset();
    PurgeProcess run(ProcessEnvironment(board_, stub.path()), PurgeArgument(engine()), output);
    const bool caught = run.AwaitWhileRunning([&] { return Reached(moment, stub); });
    run.Kill();
    return caught;
  }

  // What the moment must have left on disk.
  void ExpectShows(Moment moment, const Reference& ref, const Holdings& h) {
    const bool pending =
        h.pending.count(PendingEntry()) && h.pending.at(PendingEntry()) == ref.purged;
    switch (moment) {
      case Moment::kScan:
        EXPECT_EQ(ref.original, h.log);
        EXPECT_TRUE(h.pending.empty());
        EXPECT_TRUE(h.archived.empty());
        break;
      case Moment::kCopyOverLog:
        // The purged entries go to disk while the kept ones are copied, and into the pending
        // folder right before the log is replaced: until then the log is whole and they are
        // in the purged-lines file beside it as well.
        if (!pending) {
          EXPECT_EQ(ref.original, h.log);
          EXPECT_EQ(ref.purged, h.purgedBeside) << "the purged entries are not beside the log";
        }
        EXPECT_TRUE(h.archived.empty());
        break;
      case Moment::kArchiverStarted:
        EXPECT_EQ(ref.kept, h.log);
        EXPECT_TRUE(pending) << "the purged entries are not pending";
        EXPECT_TRUE(h.archived.empty());
        EXPECT_FALSE(h.unreadableArchives.empty()) << "the stub wrote no half archive";
        break;
      case Moment::kLorzipWriting:
        EXPECT_EQ(ref.kept, h.log);
        EXPECT_TRUE(pending) << "the purged entries are not pending";
        EXPECT_TRUE(h.archived.empty());
        break;
      case Moment::kArchiveWritten:
        EXPECT_EQ(ref.kept, h.log);
        EXPECT_TRUE(pending) << "the purged entries are not pending";
        EXPECT_EQ(1u, h.archived.size());
        for (const auto& [name, bytes] : h.archived) EXPECT_EQ(ref.purged, bytes) << name;
        break;
    }
  }

  std::string PendingEntry() const {
    return engine() == LogEngine::kDownloadList ? "00000001.TXT/DOWNLOAD.OLD"
                                                : "00000001.LOG/CALLER1.OLD";
  }

  void ExpectCleanEnd(const Reference& ref, const Holdings& before,
                      const std::vector<std::string>& archivesBefore) {
    const Holdings h = Look(board_, engine());
    ExpectNothingLost(ref, h, engine());
    ExpectExactlyOnce(ref, h, engine());
    EXPECT_EQ(ref.kept, h.log);
    EXPECT_TRUE(h.pending.empty()) << "still pending: " << h.pending.begin()->first;
    EXPECT_TRUE(h.besideLog.empty()) << Describe(ref, h);
    // Each archive holds the purged entries of one purge of the same log.
    for (const auto& [name, bytes] : h.archived) EXPECT_EQ(ref.purged, bytes) << name;
    // What waited was archived first: the first new archive holds it.
    std::vector<std::string> added;
    for (const std::string& name : ArchiveNames(board_)) {
      if (std::find(archivesBefore.begin(), archivesBefore.end(), name) == archivesBefore.end()) {
        added.push_back(name);
      }
    }
    if (before.pending.count(PendingEntry())) {
      const std::string& waiting = before.pending.at(PendingEntry());
      bool archivedBefore = false;
      for (const auto& [name, bytes] : before.archived) archivedBefore |= bytes == waiting;
      if (archivedBefore) {
        // The killed run's archiver had written its archive: that one is recognised, and no
        // second archive of the same entries is made.
        for (const std::string& name : added) {
          for (const auto& [entry, bytes] : testing::ZipEntries(HomeHost(board_) + "/" + name)) {
            EXPECT_NE(waiting, bytes) << "archived a second time in " << name;
          }
        }
      } else {
        ASSERT_FALSE(added.empty()) << "the pending file was not archived";
        const auto entries = testing::ZipEntries(HomeHost(board_) + "/" + added.front());
        ASSERT_EQ(1u, entries.size()) << added.front();
        EXPECT_EQ(waiting, entries.begin()->second);
      }
    }
    EXPECT_TRUE(h.inHome.empty()) << "left in the home directory: " << Describe(ref, h);
    std::cout << "[ after    ] " << Describe(ref, h) << "\n";
  }

  BoardFixture board_;
};

TEST_P(CrashRecoveryTest, NothingIsLostAndTheNextRunEndsCleanly) {
  const KillPoint& point = GetParam();
  const Reference& ref = CleanRun(point.work);
  board_.Write(LogDosPath(engine()), ref.original);
  StubArchiver stub(point.moment);

  ASSERT_TRUE(RunAndKill(point.moment, stub, board_.root() + "/killed-run.txt"))
      << "the run ended before the moment:\n"
      << ReadHostFile(board_.root() + "/killed-run.txt");
  Holdings h = Look(board_, engine());
  std::cout << "[ killed   ] " << point.name << ": " << Describe(ref, h) << "\n";
  ExpectNothingLost(ref, h, engine());
  ExpectShows(point.moment, ref, h);

  for (int i = 0; i < point.recoveriesKilled; ++i) {
    ASSERT_TRUE(RunAndKill(Moment::kArchiverStarted, stub, board_.root() + "/killed-again.txt"))
        << ReadHostFile(board_.root() + "/killed-again.txt");
    h = Look(board_, engine());
    std::cout << "[ again    ] " << Describe(ref, h) << "\n";
    ExpectNothingLost(ref, h, engine());
    ExpectShows(Moment::kArchiverStarted, ref, h);
  }

  const std::vector<std::string> archivesBefore = ArchiveNames(board_);
  const std::string output = board_.root() + "/recovery-run.txt";
  PurgeProcess recovery(ProcessEnvironment(board_, "/usr/bin:/bin"), PurgeArgument(engine()),
                        output);
  ASSERT_EQ(kExitPurged, recovery.Wait()) << ReadHostFile(output);
  ExpectCleanEnd(ref, h, archivesBefore);
}

// lorpurge alone is killed while its archiver works (a kill of its process id, not of its
// process group), and run again at once. The archiver does not work on alone: it dies with
// the program, its own children with it (one of them in a session of its own, out of the
// archiver's process group), so that the next run neither meets it nor archives the same
// entries twice. The archiver is a stub PKZIP with a child of its own, both waiting
// on a FIFO, that then runs the real lorzip; they and lorpurge inherit the write end of a
// pipe, which reads its end once all of them are gone.
TEST(ArchiverUnderThePurgeLockTest,
     APurgeKilledAloneTakesItsArchiverWithItAndTheNextRunArchivesOnce) {
  if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const Workload work{LogEngine::kDownloadList, kSmall};
  const Reference& ref = CleanRun(work);
  BoardFixture board;
  board.WriteStandardBoard();
  board.Write(LogDosPath(work.engine), ref.original);
  ScratchDir dir;
  const std::string fifo = dir / "hold", marker = dir / "reached";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  // The child leaves the archiver's process group (a new session), as a daemon would.
  testing::WriteHostFile(dir / "PKZIP", "#!/bin/sh\nsetsid sh -c \"read line < '" + fifo +
                                            "'\" &\n: > '" + marker + "'\nread line < '" + fifo +
                                            "'\nexec '" LORVANT_BINARY_DIR "/lorzip' \"$@\"\n");
  fs::permissions(dir / "PKZIP", fs::perms::owner_all);

  int gone[2];
  ASSERT_EQ(0, ::pipe(gone));
  const std::string output = board.root() + "/killed-run.txt";
  PurgeProcess run(ProcessEnvironment(board, dir.path() + ":/usr/bin:/bin"), "/TextDays:30",
                   output);
  ::close(gone[1]);
  ASSERT_TRUE(run.AwaitWhileRunning([&] { return fs::exists(marker); })) << ReadHostFile(output);
  run.KillAlone();
  pollfd end{gone[0], POLLIN, 0};
  char c;
  const bool archiverGone = ::poll(&end, 1, 30000) == 1 && ::read(gone[0], &c, 1) == 0;
  ::close(gone[0]);
  if (!archiverGone) {
    // Let it go on, as it would on a board, before the next run.
    const int hold = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (hold >= 0) (void)!::write(hold, "go\n", 3), ::close(hold);
  }
  EXPECT_TRUE(archiverGone) << "the archiver outlived lorpurge";

  const std::string again = board.root() + "/next-run.txt";
  PurgeProcess next(ProcessEnvironment(board, "/usr/bin:/bin"), "/TextDays:30", again);
  EXPECT_EQ(kExitPurged, next.Wait()) << ReadHostFile(again);
  const Holdings h = Look(board, work.engine);
  ExpectNothingLost(ref, h, work.engine);
  ExpectExactlyOnce(ref, h, work.engine);
  EXPECT_EQ(ref.kept, h.log);
  EXPECT_TRUE(h.pending.empty()) << Describe(ref, h);
  EXPECT_EQ(1u, h.archived.size()) << Describe(ref, h);
  for (const auto& [name, bytes] : h.archived) EXPECT_EQ(ref.purged, bytes) << name;
  EXPECT_TRUE(h.inHome.empty()) << Describe(ref, h);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CrashRecoveryTest, ::testing::ValuesIn(kKillPoints),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lorvant
