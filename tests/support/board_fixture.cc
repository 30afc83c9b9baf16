/*
 * Builds a throwaway DOS-style board tree on the host disk, along with the log text and file bytes
 * that fill it. The log builders stack up: the generators repeat whole calls or lines, and a call
 * is made of fixed-size records, so its length follows from its record count. The fixture's only
 * state is the root folder made by its constructor. Its file methods turn DOS paths into host
 * paths through one drive mapping, and the environment it hands to the program is made from the
 * same mapping, so test and program meet at the same files. Those files last only as long as the
 * fixture object.
 */
#include "support/board_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "system/program_end.h"

namespace lorvant::testing {
namespace fs = std::filesystem;

std::string CallerRecord(std::string_view text) {
  std::string record(text.substr(0, 62));
  record.resize(62, ' ');
  return record + "\r\n";
}

std::string CallerSeparator() { return std::string(62, '*') + "\r\n"; }

// Every line goes through CallerRecord, so a long name loses the end of the logon text instead of
// lengthening the record. With a one-digit node the fixed text takes 46 bytes, which leaves 16 for
// the name before the cut begins. The default activity gives four records, 256 bytes; closed =
// false drops the separator and leaves 192.
std::string CallBlock(std::string_view shortDate, std::string_view name, int node,
                      const std::vector<std::string>& activity, bool closed) {
  std::string nodeWord = node > 0 ? " (" + std::to_string(node) + ")" : std::string();
  std::string block = CallerRecord(std::string(shortDate) + " (12:32)" + nodeWord + " " +
                                   std::string(name) + " (14400E) (G) JACKSON, TN");
  for (const auto& line : activity) block += CallerRecord("      " + line);
  block += CallerRecord(std::string(shortDate) + " (12:47)" + nodeWord + " " + std::string(name) +
                        " Off Normally");
  if (closed) block += CallerSeparator();
  return block;
}

// The fields are joined as given, without quoting, so a comma inside user or file would shift the
// fields after it.
std::string DownloadLine(std::string_view user, std::string_view date, std::string_view file,
                         std::string_view time) {
  std::string line = "D,";
  line.append(user).append(",").append(date).append(",").append(time).append(",");
  line.append(file).append(",Z,0,1877");
  return line;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view eol) {
  std::string out;
  for (const auto& line : lines) out.append(line).append(eol);
  return out;
}

namespace {

// Reads the digits by position and does not check the separators; text after the tenth character
// is ignored. A field that does not start with a number makes std::stoi throw.
std::chrono::sys_days ParseDate(std::string_view date) {
  if (date.size() < 10) throw std::invalid_argument("date must be MM-DD-YYYY");
  int month = std::stoi(std::string(date.substr(0, 2)));
  int day = std::stoi(std::string(date.substr(3, 2)));
  int year = std::stoi(std::string(date.substr(6, 4)));
  return std::chrono::sys_days(std::chrono::year{year} / month / day);
}

std::string FormatDate(std::chrono::sys_days days) {
  std::chrono::year_month_day ymd(days);
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
  return text;
}

// Low byte first: 1000 is 0x03E8 and is stored as E8 03. Both bytes must already exist, since the
// string is not grown.
void PutInt16(std::string& bytes, std::size_t offset, int16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

// Counting in days carries over month and year ends: "01-01-2026" moved by -1 gives "12-31-2025".
std::string ShiftDate(std::string_view date, int days) {
  return FormatDate(ParseDate(date) + std::chrono::days(days));
}

// Drops the century by position: "12-01-2026" gives "12-01-" and "26".
std::string ShortDate(std::string_view date) {
  return std::string(date.substr(0, 6)) + std::string(date.substr(8, 2));
}

// spanDays must not be negative, or there is no date to pick from. The dates run from today
// backwards, spanDays + 1 of them, and the step of 7 mixes their order: with 10 dates the lines
// take 0, 7, 4, 1, 8 and so on. A date count divisible by 7 uses only every seventh date.
std::string GenerateDownloadList(std::size_t count, std::string_view today, int spanDays) {
  static const char* const kUsers[] = {"JOHN DOE", "RAY COOK", "SYSOP", "MARY ANN SMITH"};
  static const char* const kFiles[] = {"SHOWFR11.ZIP", "PKZ204G.EXE", "DOOM19S.ZIP"};
  std::vector<std::string> dates;
  for (int d = 0; d <= spanDays; ++d) dates.push_back(ShiftDate(today, -d));
  std::string out;
  out.reserve(count * 52);
  for (std::size_t i = 0; i < count; ++i) {
    out += DownloadLine(kUsers[i % 4], dates[(i * 7) % dates.size()], kFiles[i % 3]);
    out += "\r\n";
  }
  return out;
}

std::string GenerateCallerLog(std::size_t count, std::string_view today, int spanDays,
                              int recordsPerBlock) {
  static const char* const kNames[] = {"JOHN DOE", "RAY COOK", "SYSOP SYSOP", "MARY SMITH"};
  std::vector<std::string> dates;
  for (int d = 0; d <= spanDays; ++d) dates.push_back(ShortDate(ShiftDate(today, -d)));
  // Logon, logoff and separator take three records, so the default 6 leaves three activity
  // records. Below 3 the block still has its three fixed records.
  int activityRecords = std::max(0, recordsPerBlock - 3);
  std::vector<std::string> activity(activityRecords, "Opened Door (MAIL) at 12:46");
  std::string out;
  out.reserve(count * recordsPerBlock * kCallerRecordBytes);
  for (std::size_t i = 0; i < count; ++i) {
    out += CallBlock(dates[(i * 7) % dates.size()], kNames[i % 4], 1 + i % 3, activity);
  }
  return out;
}

namespace {

// Every archive a test reads must also pass the outside testers, as a sysop's tools would
// check it: unzip -t and 7z t (each skipped where it is not installed).
void ExpectOutsideToolsAccept(const std::string& hostPath) {
  const std::string quoted = "'" + hostPath + "'";
  if (fs::exists("/usr/bin/unzip") &&
      std::system(("/usr/bin/unzip -tqq " + quoted + " >/dev/null 2>&1").c_str()) != 0) {
    ADD_FAILURE() << "unzip -t rejects " << hostPath;
  }
  if (fs::exists("/usr/bin/7z") &&
      std::system(("/usr/bin/7z t " + quoted + " >/dev/null 2>&1").c_str()) != 0) {
    ADD_FAILURE() << "7z t rejects " << hostPath;
  }
}

}  // namespace

// An archive that does not open gives an empty map without a test failure, and the outside tools
// are then not run. Entries with the same name collapse into one, the last read winning.
std::map<std::string, std::string> ZipEntries(const std::string& hostPath, bool outsideToolsToo) {
  std::map<std::string, std::string> entries;
  int error = 0;
  zip_t* archive = zip_open(hostPath.c_str(), ZIP_RDONLY, &error);
  if (!archive) return entries;
  if (outsideToolsToo) ExpectOutsideToolsAccept(hostPath);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, i, 0, &stat) != 0) continue;
    std::string bytes(stat.size, '\0');
    if (zip_file_t* file = zip_fopen_index(archive, i, 0)) {
      const zip_int64_t n = zip_fread(file, bytes.data(), stat.size);
      // zip_fread returns a negative count on error; the entry is then kept with empty contents.
      bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
      zip_fclose(file);
    }
    entries[stat.name] = bytes;
  }
  // Closes the archive without writing anything back. The names belong to the archive, so they
  // have to be copied into the map before this.
  zip_discard(archive);
  return entries;
}

// Rows count from 1, and each is searched by itself, so text that wraps onto the next row is not
// found.
bool GridShows(const Grid& grid, std::string_view text) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (grid.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string RealDataDir() {
#ifdef LORVANT_SOURCE_DIR
  for (const char* up : {"/../shared/real-data", "/../../shared/real-data"}) {
    const std::string dir = std::string(LORVANT_SOURCE_DIR) + up;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return dir;
  }
#endif
  return {};
}

PcbDatSpec StandardPcbDat() {
  PcbDatSpec spec;
  spec.lines[1] = "*** Test board configuration ***";
  spec.lines[30] = "C:\\PCB\\MAIN\\CALLER";
  spec.lines[46] = "C:\\PCB\\MAIN\\DOWNLOAD.TXT";
  spec.lines[90] = "-1";
  spec.lines[91] = "1";
  return spec;
}

namespace {

std::string DriveFolder(const std::string& root, char drive) {
  return drive == 'C' ? root : root + "/DRIVE-" + drive;
}

}  // namespace

BoardFixture::BoardFixture() {
  // mkdtemp overwrites the X's in place, which is why it gets the string's own buffer.
  std::string pattern = (fs::temp_directory_path() / "lorvant-board-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (char drive : {'D', 'E', 'F'}) fs::create_directories(DriveFolder(root_, drive));
}

BoardFixture::~BoardFixture() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void BoardFixture::WriteStandardBoard() {
  WriteInstallation();
  WritePcbDat();
}

void BoardFixture::WriteInstallation(const InstallationSpec& spec) {
  std::string opt(285, '\0');
  opt.replace(0, 5, "v1.0 ");
  PutInt16(opt, 25, spec.toneFrequency);
  opt[283] = static_cast<char>(spec.soundOn ? 0x40 : 0x00);
  Write("C:\\LOR\\LORVANT.OPT", opt);

  std::vector<std::string> dirs{spec.boardDir};
  dirs.insert(dirs.end(), spec.moreNodeDirs.begin(), spec.moreNodeDirs.end());
  // The buffer covers every 87-byte record even if cfgBytes is smaller, so the replacements below
  // stay in range. The directory field starts 4 bytes into its record and holds 50: record 2's
  // starts at 87 + 4 = 91. With one directory and cfgBytes 40, 87 bytes are built and then cut to
  // 40.
  std::string cfg(std::max<std::size_t>(spec.cfgBytes, 87 * dirs.size()), ' ');
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    cfg.replace(87 * i + 4, std::min<std::size_t>(dirs[i].size(), 50), dirs[i].substr(0, 50));
  }
  if (spec.moreNodeDirs.empty()) cfg.resize(spec.cfgBytes);  // a short file stays short
  Write("C:\\LOR\\LORVANT.CFG", cfg);

  // Text records n at byte offset 70 n - 1, our own wording.
  std::string dat(70 * 215, ' ');
  // Overwrites blanks with text of equal length, so the file size and the later offsets hold.
  // Record 49 starts at 70 * 49 - 1 = 3429. Text over 70 bytes would run into the next record.
  auto put = [&](int n, std::string_view text) { dat.replace(70 * n - 1, text.size(), text); };
  put(49, "This node is not set up yet.");
  put(211, "Run the set-up and enter the board directory");
  put(212, "that holds PCBoard.dat.");
  put(213, "");
  put(214, "Press a key.");
  put(87, "A file the purge needs cannot be found:");
  put(102, "Check the board configuration.");
  Write("C:\\LOR\\LORVANT.DAT", dat);
}

void BoardFixture::WritePcbDat(const PcbDatSpec& spec, std::string_view dosPath) {
  std::string bytes;
  for (int n = 1; n <= spec.lineCount; ++n) {
    auto it = spec.lines.find(n);
    bytes += it == spec.lines.end() ? "0" : it->second;
    bytes += spec.eol;
  }
  if (spec.ctrlZ) bytes += '\x1A';
  Write(dosPath, bytes);
}

// A path without a drive goes to C:, and a missing leading slash is added: "d:X.TXT" becomes
// DRIVE-D/X.TXT under the root. Only the drive letter is put in upper case; names must match the
// case on disk where the host tells cases apart.
std::string BoardFixture::Host(std::string_view dosPath) const {
  std::string_view rest = dosPath;
  char drive = 'C';
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    rest.remove_prefix(2);
  }
  std::string host = DriveFolder(root_, drive);
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) host += '/';
  for (char c : rest) host += c == '\\' ? '/' : c;
  return host;
}

void BoardFixture::Write(std::string_view dosPath, std::string_view bytes) const {
  WriteHostFile(Host(dosPath), bytes);
}

std::string BoardFixture::Read(std::string_view dosPath) const {
  return ReadHostFile(Host(dosPath));
}

bool BoardFixture::Exists(std::string_view dosPath) const { return HostFileExists(Host(dosPath)); }

std::vector<std::string> BoardFixture::List(std::string_view dosDir) const {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception. Directory
  // order is unspecified, hence the sort.
  for (const auto& entry : fs::directory_iterator(Host(dosDir), ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The drives are joined with semicolons, as in "C=root;D=root/DRIVE-D". A drive added here needs
// its folder made in the constructor as well.
Environment BoardFixture::Env() const {
  std::string drives;
  for (char drive : {'C', 'D', 'E', 'F'}) {
    if (!drives.empty()) drives += ';';
    drives += std::string(1, drive) + "=" + DriveFolder(root_, drive);
  }
  return Environment({"LORVANT_DRIVES=" + drives, "LORVANT=C:\\LOR", "PATH=/usr/bin:/bin",
                      "COMSPEC=C:\\COMMAND.COM"});
}

void BoardFixture::Configure(ProgramContext& ctx) const {
  ctx.env = Env();
#ifdef LORVANT_BINARY_DIR
  ctx.programPath = LORVANT_BINARY_DIR "/lorpurge";
#endif
}

}  // namespace lorvant::testing
