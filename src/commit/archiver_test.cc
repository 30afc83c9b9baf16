/*
 * Checks how the archiver command is built, how a written archive is compared with a file, how
 * lorzip's report is parsed and matched, and which entry names count as the same. The fixture
 * gives its tests a scratch folder in which they write their own inputs, archives and placeholder
 * programs. Two tests run the lorzip of the build tree and are skipped when it is not there; the
 * rest start no archiver. The test texts often differ in one letter while keeping their length, so
 * a comparison by size alone would fail these tests.
 */
#include "commit/archiver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/posix_files.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error, so a test that indexes the
// bytes has to check their number first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of its statement, so the bytes are written before the
// mode is set. chmod sets the mode exactly, whatever the umask; the search on PATH depends on it.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

std::string Lines(int n, const std::string& tag) {
  std::string text;
  for (int i = 0; i < n; ++i) text += tag + " line " + std::to_string(i) + " of the log\r\n";
  return text;
}

class ArchiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lorvant-archiver-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable array. A failure here
    // keeps the test body from running with an empty dir_.
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A ZIP archive written with libzip: entries of the given names and bytes.
  std::string MakeArchive(const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string path = dir_ + "/" + name;
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(nullptr, za);
    for (const auto& [entry, bytes] : entries) {
      // The last argument 0 leaves the bytes with the caller: libzip does not copy them and reads
      // them only in zip_close, so entries must live until then.
      zip_source_t* source = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
      EXPECT_GE(zip_file_add(za, entry.c_str(), source, 0), 0);
    }
    // Nothing is written to path before this call, so a failure to compress or write shows up
    // here.
    EXPECT_EQ(0, zip_close(za));
    return path;
  }
  // A second call with the same name overwrites the file, as the loops over cases do with
  // "expected".
  std::string File(const std::string& name, const std::string& bytes) {
    WriteFile(dir_ + "/" + name, bytes);
    return dir_ + "/" + name;
  }

  std::string dir_;
};

TEST_F(ArchiverTest, CommandRunsPkzipFromPathOrElseTheLorzipBesideTheProgram) {
  for (const char* sub : {"bin1", "bin2", "bin3", "tools"}) fs::create_directory(dir_ + "/" + sub);
  WriteFile(dir_ + "/bin1/PKZIP", "#!/bin/sh\n", 0644);  // not executable: passed over
  WriteFile(dir_ + "/bin2/pkzip", "#!/bin/sh\n", 0755);
  WriteFile(dir_ + "/bin3/PKZIP", "#!/bin/sh\n", 0755);
  WriteFile(dir_ + "/tools/lorzip", "#!/bin/sh\n", 0755);
  // bin2 comes before bin3, so its lower-case pkzip wins over the PKZIP behind it: the order of
  // folders counts before the order of spellings.
  std::string pkzipPath = dir_ + "/bin1:" + dir_ + "/bin2:" + dir_ + "/bin3";
  std::string plainPath = dir_ + "/bin1:" + dir_ + "/tools";
  using Argv = std::vector<std::string>;
  EXPECT_EQ(
      (Argv{dir_ + "/bin2/pkzip", "-ex", "-m", "/home/1221TXT.001", "/pcb/DOWNLOAD.OLD"}),
      ArchiverCommand(pkzipPath, "/opt/lv/lorpurge", "/home/1221TXT.001", "/pcb/DOWNLOAD.OLD"));
  // The test does not create /opt/lv/lorzip: the name is made from the program's folder without
  // the file having to exist. Only the path with a leading "-" gets "./".
  EXPECT_EQ((Argv{"/opt/lv/lorzip", "-ex", "-m", "1221TXT.001", "./-odd/CALLER.OLD"}),
            ArchiverCommand(plainPath, "/opt/lv/lorpurge", "1221TXT.001", "-odd/CALLER.OLD"));
  // A program started by a bare name has its lorzip on PATH; with none, nothing is run from
  // the current directory.
  EXPECT_EQ(dir_ + "/tools/lorzip", ArchiverCommand(plainPath, "lorpurge", "A", "F")[0]);
  EXPECT_EQ("", ArchiverCommand(dir_ + "/bin1", "", "A", "F")[0]);

  ProgramContext ctx;
  ctx.env = Environment({"LORVANT=/home", "PATH=" + pkzipPath});
  ctx.programPath = "/opt/lv/lorpurge";
  EXPECT_EQ(dir_ + "/bin2/pkzip", ArchiverCommand(ctx, "A", "F")[0]);
  // The variable's whole name has to match: XPATH leads to a pkzip, yet with no PATH the command
  // falls back to lorzip.
  ctx.env = Environment({"XPATH=" + pkzipPath});
  EXPECT_EQ((Argv{"/opt/lv/lorzip", "-ex", "-m", "A", "F"}), ArchiverCommand(ctx, "A", "F"));
}

TEST_F(ArchiverTest, TheCommandMovesTheFileIntoAnArchiveThatHoldsItsBytes) {
  std::string lorzip = LORVANT_BINARY_DIR "/lorzip";
  if (!fs::exists(lorzip)) GTEST_SKIP() << "lorzip is not built";
  fs::create_directory(dir_ + "/pcb");
  std::string text = Lines(500, "purged");
  // The -m switch removes the input once it is archived, so a second file keeps the bytes for the
  // comparison.
  std::string file = File("pcb/DOWNLOAD.OLD", text), copy = File("expected", text);
  std::string archive = dir_ + "/1221TXT.001";

  // A PATH without any archiver keeps a PKZIP installed on the host from being chosen.
  std::vector<std::string> argv =
      ArchiverCommand("/nonexistent", LORVANT_BINARY_DIR "/lorpurge", archive, file);
  ASSERT_EQ(lorzip, argv[0]);
  ChildResult result = RunChild(argv);
  ASSERT_TRUE(result.Succeeded()) << result.Describe();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(ArchiveHoldsCopy(testing::PosixFiles(), archive, "DOWNLOAD.OLD", copy));
}

TEST_F(ArchiverTest, HoldsCopyOnlyForTheSameBytes) {
  // Both tags have five letters, so the first two entries are equally long and only their bytes
  // tell them apart.
  std::string a = Lines(400, "first"), b = Lines(400, "other");
  std::string c = Lines(3, "short");
  std::string archive =
      MakeArchive("1221TXT.001", {{"DOWNLOAD.OLD", a}, {"DOWNLOAD~2.OLD", b}, {"PCB/ELSE.TXT", c}});
  struct Case {
    std::string bytes;
    bool held;
  } cases[] = {
      {a, true},
      {b, true},  // under the numbered name
      {c, true},  // under a name of its own: the bytes are stored all the same
      {Lines(400, "firsT"), false},
      {a.substr(0, a.size() - 1), false},
      {a + "x", false},
      {"", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.held, ArchiveHoldsCopy(testing::PosixFiles(), archive, "DOWNLOAD.OLD",
                                          File("expected", test.bytes)))
        << test.bytes.substr(0, 20);
  }
  // An expected file that is missing, or is a folder, gives false and not an exception.
  EXPECT_FALSE(ArchiveHoldsCopy(testing::PosixFiles(), archive, "DOWNLOAD.OLD", dir_ + "/missing"));
  EXPECT_FALSE(ArchiveHoldsCopy(testing::PosixFiles(), archive, "DOWNLOAD.OLD", dir_));
}

TEST_F(ArchiverTest, HoldsCopyIsFalseForAMissingOrDamagedArchive) {
  std::string text = Lines(2000, "purged");
  std::string expected = File("expected", text);
  std::string good = MakeArchive("GOOD.001", {{"DOWNLOAD.OLD", text}});
  // The undamaged archive has to pass first; otherwise the refusals below would prove nothing.
  ASSERT_TRUE(ArchiveHoldsCopy(testing::PosixFiles(), good, "DOWNLOAD.OLD", expected));
  std::string bytes = ReadFile(good);
  // Offset 100 is changed below. The local header takes 30 bytes and the name 12, so the data
  // starts at 42 or later.
  ASSERT_GT(bytes.size(), 200u);

  // A ZIP archive has its directory at the end, so the first half has lost it.
  std::string truncated = File("TRUNC.001", bytes.substr(0, bytes.size() / 2));
  std::string flipped = bytes;
  flipped[100] = static_cast<char>(flipped[100] ^ 0x55);  // inside the deflated data
  std::string corrupt = File("CORRUPT.001", flipped);
  for (const std::string& archive :
       {dir_ + "/MISSING.001", truncated, corrupt, File("TEXT.001", text), dir_}) {
    EXPECT_FALSE(ArchiveHoldsCopy(testing::PosixFiles(), archive, "DOWNLOAD.OLD", expected))
        << archive;
  }
}

// Our own lorzip reports what it checked; the report speaks for that archive file and that
// input file only, as they were when it checked them.
TEST_F(ArchiverTest, LorzipsCheckReportVouchesOnlyForTheFilesItChecked) {
  std::string lorzip = LORVANT_BINARY_DIR "/lorzip";
  if (!fs::exists(lorzip)) GTEST_SKIP() << "lorzip is not built";
  std::string text = Lines(3000, "purged");
  std::string pending = File("DOWNLOAD.OLD", text);
  fs::create_directory(dir_ + "/ZIP");
  std::string input = dir_ + "/ZIP/DOWNLOAD.OLD";
  // A hard link shares the inode: pending still reaches the bytes after -m removes the input's
  // name, and it matches the source inode in the report.
  ASSERT_EQ(0, link(pending.c_str(), input.c_str()));  // as the purge gives it to the archiver
  std::string archive = dir_ + "/1221TXT.001";
  ChildReport report;
  ASSERT_GE(report.fd(), 0);
  ChildSetup setup;
  // The child needs both the descriptor's number in its environment and the descriptor itself left
  // open.
  setup.extraEnv = {"LORZIP_REPORT_FD=" + std::to_string(report.fd())};
  setup.keptFds = {report.fd()};
  ChildResult result = RunChild({lorzip, "-ex", "-m", archive, input}, setup);
  ASSERT_TRUE(result.Succeeded()) << result.Describe();
  std::optional<LorzipCheckReport> parsed = ParseLorzipCheckReport(report.Read());
  ASSERT_TRUE(parsed) << report.Read();
  EXPECT_EQ("DOWNLOAD.OLD", parsed->entryName);
  EXPECT_EQ(text.size(), parsed->size);
  EXPECT_TRUE(LorzipCheckVouches(testing::PosixFiles(), *parsed, archive, "DOWNLOAD.OLD", pending));

  std::string sameBytes = File("COPY.OLD", text);
  EXPECT_FALSE(
      LorzipCheckVouches(testing::PosixFiles(), *parsed, archive, "DOWNLOAD.OLD", sameBytes))
      << "another file of the same bytes was not what lorzip compared";
  EXPECT_FALSE(LorzipCheckVouches(testing::PosixFiles(), *parsed, archive, "CALLER.OLD", pending));
  // Each call changes a fresh copy in one field, so a refusal can only come from that field.
  auto altered = [&](auto change) {
    LorzipCheckReport copy = *parsed;
    change(copy);
    return LorzipCheckVouches(testing::PosixFiles(), copy, archive, "DOWNLOAD.OLD", pending);
  };
  EXPECT_FALSE(altered([](LorzipCheckReport& r) { r.crc ^= 1; }));
  // The new archive got one input, so its only entry has index 0.
  EXPECT_FALSE(altered([](LorzipCheckReport& r) { r.entryIndex = 1; }));
  // This name would pass as a variant of DOWNLOAD.OLD, but the reported name has to be the listed
  // one exactly.
  EXPECT_FALSE(altered([](LorzipCheckReport& r) { r.entryName = "download.old"; }));
  EXPECT_FALSE(altered([](LorzipCheckReport& r) { r.archiveMtimeNsec ^= 1; }));

  // The archive file itself changed after the check: replaced by a copy, or written to.
  std::string bytes = ReadFile(archive);
  // The new file has the same bytes and size and may even get the same inode number; its
  // modification time still differs.
  fs::remove(archive);
  WriteFile(archive, bytes);
  EXPECT_FALSE(
      LorzipCheckVouches(testing::PosixFiles(), *parsed, archive, "DOWNLOAD.OLD", pending));
  // Whatever the report, the bytes are still found by the full check.
  EXPECT_TRUE(
      ArchiveHoldsFile(testing::PosixFiles(), report.Read(), archive, "DOWNLOAD.OLD", pending));
  EXPECT_TRUE(ArchiveHoldsFile(testing::PosixFiles(), "", archive, "DOWNLOAD.OLD", pending));
  // Same size, other bytes: the report speaks for another archive and the full comparison finds no
  // match, so both routes refuse.
  std::string other = MakeArchive("OTHER.001", {{"DOWNLOAD.OLD", Lines(3000, "Purged")}});
  EXPECT_FALSE(
      ArchiveHoldsFile(testing::PosixFiles(), report.Read(), other, "DOWNLOAD.OLD", pending));
}

TEST(LorzipCheckReportTest, TakesExactlyOneWellFormedLine) {
  // The archive field holds device, inode, size and modification time, the source field device and
  // inode. The name comes last and runs to the end of the line, so it may contain spaces.
  const std::string good =
      "lorzip-checked 1 archive=65024:1095:1000459:1798072032.419483221 entry=0 size=1000000 "
      "crc=ca95bde3 source=65024:10953140 name=DOWNLOAD OLD\n";
  std::optional<LorzipCheckReport> r = ParseLorzipCheckReport(good);
  ASSERT_TRUE(r);
  EXPECT_EQ(65024u, r->archiveDev);
  EXPECT_EQ(1095u, r->archiveIno);
  EXPECT_EQ(1000459, r->archiveSize);
  EXPECT_EQ(1798072032, r->archiveMtimeSec);
  EXPECT_EQ(419483221, r->archiveMtimeNsec);
  EXPECT_EQ(0, r->entryIndex);
  EXPECT_EQ(1000000u, r->size);
  EXPECT_EQ(0xca95bde3u, r->crc);
  EXPECT_EQ(10953140u, r->sourceIno);
  EXPECT_EQ("DOWNLOAD OLD", r->entryName);
  // If from does not occur in the line, replace throws, so a mistyped case cannot pass unnoticed.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each text breaks one rule: a final newline, a single line, version 1, eight hex digits of CRC,
  // plain decimal numbers, every field present, a name that is not empty.
  for (const std::string& bad : {
           std::string(),
           good.substr(0, good.size() - 1),
           good + good,
           replaced("lorzip-checked 1", "lorzip-checked 2"),
           replaced("crc=ca95bde3", "crc=a95bde3"),
           replaced("entry=0", "entry=-1"),
           replaced("size=1000000", "size=1e6"),
           replaced("source=65024:", "source=65024"),
           replaced(" name=DOWNLOAD OLD", ""),
           replaced("name=DOWNLOAD OLD", "name="),
           replaced("1798072032.419483221", "1798072032"),
       }) {
    EXPECT_FALSE(ParseLorzipCheckReport(bad)) << bad;
  }
}

// The number needs at least one digit after "~" and stands right before the extension, or at the
// end when there is none: CALLER~3 matches CALLER, while DOWNLOAD~.OLD matches nothing here.
TEST(EntryNameVariantTest, AcceptsTheNameItsPathsAndItsNumberedForms) {
  struct Case {
    const char *stored, *wanted;
    bool variant;
  } cases[] = {
      {"DOWNLOAD.OLD", "DOWNLOAD.OLD", true},
      {"download.old", "DOWNLOAD.OLD", true},
      {"PCB/DOWNLOAD.OLD", "DOWNLOAD.OLD", true},
      {"C:\\PCB\\DOWNLOAD.OLD", "DOWNLOAD.OLD", true},
      {"DOWNLOAD~2.OLD", "DOWNLOAD.OLD", true},
      {"download~12.old", "DOWNLOAD.OLD", true},
      {"CALLER~3", "CALLER", true},
      {"DOWNLOAD~.OLD", "DOWNLOAD.OLD", false},
      {"DOWNLOAD~X.OLD", "DOWNLOAD.OLD", false},
      {"DOWNLOAD.OLD.2", "DOWNLOAD.OLD", false},
      {"DOWNLOAD2.OLD", "DOWNLOAD.OLD", false},
      {"DOWNLOAD~2.NEW", "DOWNLOAD.OLD", false},
      {"CALLER.OLD", "CALLER", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.variant, IsEntryNameVariant(c.stored, c.wanted)) << c.stored << " " << c.wanted;
  }
}

}  // namespace
}  // namespace lorvant
