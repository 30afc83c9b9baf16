// Builders of a board for tests and benchmarks: a temporary board tree mapped as drive C:
// (drives D: to F: are folders inside it, for boards that spread their files)
// (upper-case names on disk, as a DOS emulator's host folder holds them), the installation
// files of the program, PCBoard.dat, and the two logs (Download.txt lines and caller-log
// records of 64 bytes).
//
// The standard tree:
//   C:\LOR\          the home directory: LORVANT.OPT, LORVANT.CFG, LORVANT.DAT
//   C:\PCB\          the board directory: PCBOARD.DAT
//   C:\PCB\MAIN\     DOWNLOAD.TXT and CALLER1 (line 30 C:\PCB\MAIN\CALLER, networked node 1)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "purge/engine.h"
#include "purge/program_context.h"
#include "screen/grid.h"
#include "support/host_files.h"
#include "system/environment.h"
#include "system/program_end.h"

namespace lorvant::testing {

inline constexpr std::size_t kCallerRecordBytes = 64;

// ---- Log contents -------------------------------------------------------------------------

// One caller-log record: text cut or padded with blanks to 62 bytes, then CR LF.
std::string CallerRecord(std::string_view text);
// The separator record: 62 "*" and CR LF.
std::string CallerSeparator();

// The records of one call as a networked board writes them, in file order: the logon record
// "MM-DD-YY (HH:MM) (node) NAME ...", the activity records, the "Off Normally" record and the
// separator. node 0 writes no "(n)" word, as a board without a network does.
std::string CallBlock(std::string_view shortDate, std::string_view name, int node = 1,
                      const std::vector<std::string>& activity = {"Minutes Used: 15"},
                      bool closed = true);

// One Download.txt line without its terminator: "D,USER,MM-DD-YYYY,HH:MM,FILE,Z,0,1877".
std::string DownloadLine(std::string_view user, std::string_view date, std::string_view file,
                         std::string_view time = "14:05");

// The lines, each followed by eol.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view eol = "\r\n");

// ---- Dates ---------------------------------------------------------------------------------

// The date "MM-DD-YYYY" moved by days (negative: earlier).
std::string ShiftDate(std::string_view date, int days);
// "MM-DD-YYYY" as the caller log writes it, "MM-DD-YY".
std::string ShortDate(std::string_view date);

// ---- Large generated logs (benchmarks, throughput tests) -----------------------------------

// count Download.txt lines with CR LF, dates spread over spanDays before today, users and
// files from small rotating sets; deterministic.
std::string GenerateDownloadList(std::size_t count, std::string_view today, int spanDays);
// count call blocks of recordsPerBlock records each (logon, activity..., separator), dates
// spread over spanDays before today; deterministic.
std::string GenerateCallerLog(std::size_t count, std::string_view today, int spanDays,
                              int recordsPerBlock = 6);

// ---- Files ---------------------------------------------------------------------------------

// The entries of a ZIP archive, name -> bytes (read with libzip); empty when it cannot be
// opened. outsideToolsToo: unzip and 7z must accept it as well (a test failure otherwise).
std::map<std::string, std::string> ZipEntries(const std::string& hostPath,
                                              bool outsideToolsToo = true);

// True when some screen row shows text.
bool GridShows(const Grid& grid, std::string_view text);

// The folder of the real board files beside the source tree (shared/real-data next to it,
// or next to the folder of worktrees that holds it); "" when there is none, and the tests
// that read them skip.
std::string RealDataDir();

// ---- The board tree ------------------------------------------------------------------------

struct PcbDatSpec {
  int lineCount = 349;
  std::map<int, std::string> lines;  // line number -> text; every other line reads "0"
  std::string eol = "\r\n";
  bool ctrlZ = false;  // a Ctrl-Z after the last line, as DOS editors leave it
};

// PCBoard.dat lines of the standard board: line 30 C:\PCB\MAIN\CALLER, line 46
// C:\PCB\MAIN\DOWNLOAD.TXT, line 90 -1 (network), line 91 1.
PcbDatSpec StandardPcbDat();

struct InstallationSpec {
  std::string boardDir = "C:\\PCB";  // the board directory field of record 1
  bool soundOn = true;               // option bit 2
  int16_t toneFrequency = 1000;
  std::size_t cfgBytes = 87;  // Lorvant.cfg length (87: one node record)
  // The board directories of records 2, 3, ... (one record per node); the file is then at
  // least as long as its records.
  std::vector<std::string> moreNodeDirs = {};
};

class BoardFixture {
 public:
  // An empty tree in a fresh temporary directory; removed again by the destructor.
  BoardFixture();
  ~BoardFixture();
  BoardFixture(const BoardFixture&) = delete;
  BoardFixture& operator=(const BoardFixture&) = delete;

  // The installation and PCBoard.dat of the standard board (logs not written).
  void WriteStandardBoard();
  void WriteInstallation(const InstallationSpec& spec = {});
  void WritePcbDat(const PcbDatSpec& spec = StandardPcbDat(),
                   std::string_view dosPath = "C:\\PCB\\PCBOARD.DAT");

  // Host path of a DOS path ("C:\PCB\X", "F:\DOWNLOAD.TXT", or "\PCB\X" on C:), taken as
  // written.
  std::string Host(std::string_view dosPath) const;
  void Write(std::string_view dosPath, std::string_view bytes) const;  // makes the folders
  std::string Read(std::string_view dosPath) const;
  bool Exists(std::string_view dosPath) const;
  // Names in the DOS folder, sorted.
  std::vector<std::string> List(std::string_view dosDir) const;

  const std::string& root() const { return root_; }  // host folder of drive C:

  // LORVANT_DRIVES mapping C: to F:, LORVANT=C:\LOR, PATH without a PKZIP.
  Environment Env() const;
  // Puts Env() into ctx and points programPath at the built lorpurge, so that the lorzip
  // beside it is the archiver.
  void Configure(ProgramContext& ctx) const;

  static constexpr const char* kDownloadTxt = "C:\\PCB\\MAIN\\DOWNLOAD.TXT";
  static constexpr const char* kCallerLog = "C:\\PCB\\MAIN\\CALLER1";
  static constexpr const char* kHomeDir = "C:\\LOR\\";

 private:
  std::string root_;
};

// Runs f; the exit code it came to: what it returned (an exit code, or an engine's result), or
// the code of the ending it threw (ProgramEnd, with its message); nullopt when it returned
// nothing of the kind.
template <typename F>
std::optional<int> ExitCodeOf(F&& f, std::string* message = nullptr) {
  using Result = std::invoke_result_t<F&>;
  try {
    if constexpr (std::is_same_v<Result, EngineResult>) {
      return f().exitCode;
    } else if constexpr (std::is_same_v<Result, int> ||
                         std::is_same_v<Result, std::optional<int>>) {
      return f();
    } else {
      f();
    }
  } catch (const ProgramEnd& end) {
    if (message) *message = end.message;
    return end.code;
  }
  return std::nullopt;
}

}  // namespace lorvant::testing
