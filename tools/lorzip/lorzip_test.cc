// The lorzip binary, run as the purge runs it: real files, real archives, a real full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "lorzip/parallel_deflate.h"

namespace {

namespace fs = std::filesystem;

// Started with execve after a chdir into the test's folder, so it has to be an absolute path: PATH
// is not searched.
const std::string kLorzip = LORVANT_BINARY_DIR "/lorzip";

struct Outcome {
  // Stays -1 when the program did not exit by itself, for instance when a signal ended it, so it
  // never equals a real exit code.
  int exitCode = -1;
  std::string out, err;
};

// A file that is missing or cannot be opened reads as "", so comparing with text that is not empty
// also proves that the file is there.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before a program is started on it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that do not compress, so that a few of them fill a small disk.
std::string RandomBytes(std::size_t n, unsigned seed) {
  // The same seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen());
  return bytes;
}

// Log-like lines that do compress.
std::string TextLines(int n, const std::string& tag) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    // i % 9 + 1 stays a single digit from 1 to 9, so with one tag the length of a line changes
    // only with the number of digits in i.
    text += "FILE" + std::to_string(i) + ".ZIP,JOHN DOE,12-0" + std::to_string(i % 9 + 1) +
            "-2026,10:00," + tag + "\r\n";
  }
  return text;
}

// The entries of a ZIP archive in order, name and inflated bytes, read with libzip.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& archive) {
  std::vector<std::pair<std::string, std::string>> entries;
  int code = 0;
  // ZIP_CHECKCONS makes libzip compare the headers more strictly than a plain open. An archive it
  // refuses gives an empty list, which the tests catch by their check of the number of entries.
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (za == nullptr) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, i, 0);
    zip_int64_t got = f ? zip_fread(f, bytes.data(), bytes.size()) : -1;
    if (f) zip_fclose(f);
    // An entry that cannot be opened or comes out short is listed as "<unread>", so that it fails
    // the comparison of bytes. An empty entry passes, with 0 read of 0.
    entries.emplace_back(st.name, got == static_cast<zip_int64_t>(st.size) ? bytes : "<unread>");
  }
  // Closes the archive without writing anything back.
  zip_discard(za);
  return entries;
}

class LorzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this has to be an array and not a pointer
    // to a literal.
    char tmpl[] = "/tmp/lorvant-lorzip-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override {
    // A folder with something mounted on it cannot be removed, so the unmount has to come before
    // remove_all.
    if (!mounted_.empty()) umount(mounted_.c_str());
    fs::remove_all(dir_);
  }

  // Runs a program in the test's folder with stdout and stderr captured in files, and with
  // the variables of extraEnv ("NAME=value") added to its environment.
  Outcome RunProgram(std::vector<std::string> argv, std::vector<std::string> extraEnv = {}) {
    std::string outPath = dir_ + "/.out", errPath = dir_ + "/.err";
    std::vector<char*> args;
    // args and env only point into the strings of argv and extraEnv, which are this call's own
    // copies and live until it returns. execve wants both arrays to end in a null pointer.
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> env;
    // The test's variables go in ahead of the inherited ones, so that a lookup from the front
    // finds the test's value when both lists hold a name.
    for (std::string& variable : extraEnv) env.push_back(variable.data());
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      // The child leaves only by execve or _exit, so it never goes back into the test program nor
      // runs its exit handlers. 126 and 127 lie outside lorzip's own codes (0 to 7), so a failure
      // to start is not taken for an answer from it.
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      // Lets a test give a name relative to its folder, such as the file "-m".
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execve(args[0], args.data(), env.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outPath), ReadFile(errPath)};
    // Removed before returning, so that a Listing of the test's folder afterwards does not show
    // them.
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
  }
  Outcome Lorzip(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    args.insert(args.begin(), kLorzip);
    return RunProgram(args, extraEnv);
  }
  // The names in a folder, sorted, without our capture files.
  std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Checks the archive with the outside tools, when they are installed.
  void ExpectToolsAccept(const std::string& archive) {
    for (const char* tool : {"/usr/bin/unzip", "/usr/bin/7z"}) {
      if (!fs::exists(tool)) {
        std::printf("(%s is not installed: not checked with it)\n", tool);
        continue;
      }
      Outcome run = RunProgram({tool, "t", archive});
      // 7z takes the command t and unzip the switch -t, so for unzip the outcome of this second
      // run replaces that of the first.
      if (std::string(tool) == "/usr/bin/unzip") run = RunProgram({tool, "-t", archive});
      EXPECT_EQ(0, run.exitCode) << tool << " rejects " << archive << ":\n" << run.out << run.err;
    }
    // Python's zipfile reads every entry and compares its CRC.
    if (!fs::exists("/usr/bin/python3")) {
      std::printf("(/usr/bin/python3 is not installed: not checked with zipfile)\n");
      return;
    }
    // testzip returns the name of the first bad entry or None. An archive that zipfile cannot open
    // ends Python with an exception, which is a nonzero exit code too.
    Outcome run = RunProgram({"/usr/bin/python3", "-c",
                              "import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "sys.exit(1 if z.testzip() is not None else 0)",
                              archive});
    EXPECT_EQ(0, run.exitCode) << "zipfile rejects " << archive << ":\n" << run.out << run.err;
  }

  std::string dir_;
  // Set only while a file system is mounted there; TearDown goes by it.
  std::string mounted_;
};

TEST_F(LorzipTest, MovesTheFileIntoANewArchiveAtMaximumCompression) {
  fs::create_directory(dir_ + "/home");
  fs::create_directory(dir_ + "/pcb");
  std::string text = TextLines(2000, "one");
  WriteFile(dir_ + "/pcb/DOWNLOAD.OLD", text);
  std::string archive = dir_ + "/home/1221TXT.001";

  Outcome run = Lorzip({"-ex", "-m", archive, dir_ + "/pcb/DOWNLOAD.OLD"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_FALSE(fs::exists(dir_ + "/pcb/DOWNLOAD.OLD"));
  // The archive stands alone in its folder, so no temporary file was left beside it.
  EXPECT_EQ((std::vector<std::string>{"1221TXT.001"}), Listing(dir_ + "/home"));
  auto entries = Entries(archive);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("DOWNLOAD.OLD", entries[0].first);
  EXPECT_TRUE(entries[0].second == text);
  // The lines repeat almost word for word, so less than a quarter of their size is well within
  // reach of deflate.
  EXPECT_LT(fs::file_size(archive), text.size() / 4);
  if (fs::exists("/usr/bin/unzip")) {
    // unzip takes the X from the entry's flag bits, which LevelFlags sets for level 8 and up, so
    // this checks the level that was recorded and not the size reached.
    EXPECT_NE(std::string::npos, RunProgram({"/usr/bin/unzip", "-v", archive}).out.find("Defl:X"))
        << "not stored at maximum compression";
  }
  ExpectToolsAccept(archive);
}

// The file is deflated in blocks on several threads; whatever the number of threads and
// wherever the file ends against the blocks, the archive holds its bytes and the outside tools
// accept it.
TEST_F(LorzipTest, StoresTheFileByteForByteOnAnyNumberOfThreads) {
  // Taken from the header of the compressor, so the sizes below stay at the block edges if the
  // constant changes.
  const std::size_t block = lorzip::kBlockSize;
  // Text that compresses, with stretches of noise, so that blocks end in both.
  std::string many;
  // Every third part is 50000 bytes of noise, the others are text. The loop may overshoot, and the
  // resize then cuts to three whole blocks and a fourth of 4321 bytes.
  for (int part = 0; many.size() < 3 * block + 4321; ++part) {
    many +=
        part % 3 == 2 ? RandomBytes(50000, part) : TextLines(700, "part" + std::to_string(part));
  }
  many.resize(3 * block + 4321);
  // The sizes go round the block edges: nothing, one byte, exactly one block, a block and one
  // byte, a block and 16384 bytes, and four blocks with the last one short. substr can only cut,
  // so the 30000 lines (some 1.3 MB) have to be longer than the size asked for.
  struct Case {
    std::string name, bytes;
  } cases[] = {
      {"EMPTY.OLD", ""},
      {"ONE.OLD", "x"},
      {"BLOCK.OLD", TextLines(30000, "block").substr(0, block)},
      {"BLOCK1.OLD", RandomBytes(block + 1, 3)},
      {"TWO.OLD", TextLines(30000, "two").substr(0, block + 16384)},
      {"MANY.OLD", many},
  };
  // One thread, a few, and more threads than the largest case has blocks.
  for (const char* threads : {"1", "2", "15"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(threads) + " threads, " + c.name);
      // Each run gets an archive of its own; a name used twice would gain a second entry and fail
      // the count below.
      std::string archive = dir_ + "/T" + threads + c.name + ".ZIP";
      WriteFile(dir_ + "/" + c.name, c.bytes);
      Outcome run =
          Lorzip({"-ex", archive, dir_ + "/" + c.name}, {std::string("LORZIP_THREADS=") + threads});
      ASSERT_EQ(0, run.exitCode) << run.err;
      auto entries = Entries(archive);
      ASSERT_EQ(1u, entries.size());
      EXPECT_TRUE(entries[0].second == c.bytes) << "libzip reads other bytes";
      ExpectToolsAccept(archive);
      if (fs::exists("/usr/bin/unzip")) {
        // With -p unzip writes nothing but the entry's bytes to stdout, so they can be compared as
        // they are.
        Outcome extracted = RunProgram({"/usr/bin/unzip", "-p", archive});
        EXPECT_EQ(0, extracted.exitCode);
        EXPECT_TRUE(extracted.out == c.bytes) << "unzip -p gives other bytes";
      }
    }
  }
  // The blocks cost next to nothing: on text the archive is no larger than one deflated whole.
  std::string text = TextLines(40000, "size");
  WriteFile(dir_ + "/SIZE.OLD", text);
  ASSERT_EQ(
      0, Lorzip({"-ex", dir_ + "/SIZE.ZIP", dir_ + "/SIZE.OLD"}, {"LORZIP_THREADS=15"}).exitCode);
  // whole goes in as the room in the buffer and comes out as the length compress2 produced at
  // level 9, in one piece.
  uLongf whole = compressBound(text.size());
  std::string deflated(whole, '\0');
  ASSERT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(deflated.data()), &whole,
                            reinterpret_cast<const Bytef*>(text.data()), text.size(), 9));
  // One percent is allowed for the division into blocks and 200 bytes for the ZIP headers: a
  // stream of 100000 bytes lets the archive have up to 101200.
  EXPECT_LE(fs::file_size(dir_ + "/SIZE.ZIP"), whole * 101 / 100 + 200);
}

TEST_F(LorzipTest, AddsToAnExistingArchiveUnderDistinctNames) {
  std::string archive = dir_ + "/1221TXT.998";
  // The steps build on each other, all going into one archive. The third finds DOWNLOAD.OLD and
  // DOWNLOAD~2.OLD taken whatever their case, so it gets number 3 while keeping its own small
  // letters. The last stores an empty file, whose entry must still be added.
  struct Step {
    std::string file, bytes, entry;
  } steps[] = {
      {"DOWNLOAD.OLD", TextLines(300, "first"), "DOWNLOAD.OLD"},
      {"DOWNLOAD.OLD", TextLines(300, "second"), "DOWNLOAD~2.OLD"},
      {"download.old", TextLines(10, "third"), "download~3.old"},  // DOS names ignore case
      {"CALLER", TextLines(5, "caller"), "CALLER"},
      {"CALLER", "", "CALLER~2"},
  };
  for (const Step& step : steps) {
    WriteFile(dir_ + "/" + step.file, step.bytes);
    Outcome run = Lorzip({"-m", "-ex", archive, dir_ + "/" + step.file});  // either order
    ASSERT_EQ(0, run.exitCode) << step.entry << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir_ + "/" + step.file));
  }
  auto entries = Entries(archive);
  ASSERT_EQ(std::size(steps), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(steps[i].entry, entries[i].first);
    EXPECT_TRUE(steps[i].bytes == entries[i].second) << "entry " << entries[i].first << " changed";
  }
  // Nothing but the archive is left: every source was moved into it and no temporary file remains.
  EXPECT_EQ((std::vector<std::string>{"1221TXT.998"}), Listing(dir_));
  ExpectToolsAccept(archive);
}

TEST_F(LorzipTest, KeepsTheFileWithoutMoveAndTakesSwitchesInAnyCase) {
  std::string archive = dir_ + "/0101LOG.001";
  WriteFile(dir_ + "/CALLER.OLD", "x");
  ASSERT_EQ(0, Lorzip({"-EX", archive, dir_ + "/CALLER.OLD"}).exitCode);
  EXPECT_EQ("x", ReadFile(dir_ + "/CALLER.OLD"));
  // After ARCHIVE every word is a name, even one that looks like a switch.
  WriteFile(dir_ + "/-m", "dash");
  // The last word is a relative name, found because RunProgram changes to the test's folder. The
  // capital switch must still act as a move, which the next check shows by the file being gone.
  ASSERT_EQ(0, Lorzip({"-M", archive, "-m"}).exitCode);
  ASSERT_FALSE(fs::exists(dir_ + "/-m"));
  auto entries = Entries(archive);
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("-m", entries[1].first);
}

TEST_F(LorzipTest, RejectsBadArgumentsWithAUsageLine) {
  WriteFile(dir_ + "/F.OLD", "data");
  std::string a = dir_ + "/A.001", f = dir_ + "/F.OLD";
  // In order: no arguments, switches without names, a missing FILE, one name too many, an unknown
  // switch, an empty archive name, and one path given for both.
  std::vector<std::vector<std::string>> cases = {
      {},           {"-ex", "-m"},        {"-ex", "-m", a},    {"-ex", "-m", a, f, f},
      {"-x", a, f}, {"-ex", "-m", "", f}, {"-ex", "-m", f, f},  // the archive is the file itself
  };
  for (const auto& args : cases) {
    Outcome run = Lorzip(args);
    EXPECT_EQ(2, run.exitCode) << ::testing::PrintToString(args);
    EXPECT_NE(std::string::npos, run.err.find("usage: lorzip")) << run.err;
  }
  // Arguments are refused before any work is done: the file is still there in spite of -m, and no
  // archive was begun.
  EXPECT_EQ("data", ReadFile(f));
  EXPECT_FALSE(fs::exists(a));

  Outcome help = Lorzip({"--help"});
  EXPECT_EQ(0, help.exitCode);
  EXPECT_NE(std::string::npos, help.out.find("DOWNLOAD~2.OLD"));
  EXPECT_NE(std::string::npos, help.out.find("Exit codes"));
}

TEST_F(LorzipTest, AFailureLeavesTheArchiveAndTheFileAsTheyWere) {
  fs::create_directory(dir_ + "/d");
  std::string file = dir_ + "/d/DOWNLOAD.OLD", junk = dir_ + "/d/JUNK.001";
  WriteFile(file, "purged lines\r\n");
  WriteFile(junk, "not a zip archive");
  // A bad FILE gives 3, an ARCHIVE that exists but cannot be used gives 4. A folder that does not
  // exist gives 5, because StatNoLink counts the archive as merely missing and the failure comes
  // when the new one is to be written.
  struct Case {
    std::string archive, file;
    int exitCode;
  } cases[] = {
      {dir_ + "/d/A.001", dir_ + "/d/MISSING.OLD", 3},
      {dir_ + "/d/A.001", dir_ + "/d", 3},  // not a regular file
      {junk, file, 4},
      {dir_ + "/d", file, 4},
      {dir_ + "/no-such-folder/A.001", file, 5},
  };
  for (const Case& c : cases) {
    Outcome run = Lorzip({"-ex", "-m", c.archive, c.file});
    EXPECT_EQ(c.exitCode, run.exitCode) << c.archive << " " << c.file << ": " << run.err;
    EXPECT_NE(std::string::npos, run.err.find("lorzip: ")) << run.err;
    // Checked after every case, since the next one relies on the same two files being untouched.
    EXPECT_EQ("purged lines\r\n", ReadFile(file));
    EXPECT_EQ("not a zip archive", ReadFile(junk));
    // Neither A.001 nor a temporary file may appear, even for the cases that name a new archive.
    EXPECT_EQ((std::vector<std::string>{"DOWNLOAD.OLD", "JUNK.001"}), Listing(dir_ + "/d"));
  }
}

TEST_F(LorzipTest, AFullDiskLeavesTheArchiveAndTheFileAsTheyWere) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  std::string small = dir_ + "/small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  // Set only after the mount has worked, so that TearDown does not unmount a plain folder.
  mounted_ = small;
  std::string archive = small + "/1221TXT.001", first = dir_ + "/FIRST.OLD";
  WriteFile(first, TextLines(50, "kept"));
  // Fifty lines of text fit easily into the 64k. This archive is what the failures below must not
  // change.
  ASSERT_EQ(0, Lorzip({"-ex", "-m", archive, first}).exitCode);
  std::string before = ReadFile(archive);

  // Noise of 200 KiB stays about that size when deflated, so it cannot fit however hard it is
  // compressed.
  std::string big = RandomBytes(200 * 1024, 7);
  // Once adding to the archive that exists, once making a new one. In both cases the listing must
  // show the first archive alone, with no half-written file.
  for (const std::string& target : {archive, small + "/1221TXT.002"}) {
    WriteFile(dir_ + "/DOWNLOAD.OLD", big);
    Outcome run = Lorzip({"-ex", "-m", target, dir_ + "/DOWNLOAD.OLD"});
    EXPECT_EQ(5, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("No space left on device")) << run.err;
    EXPECT_TRUE(ReadFile(dir_ + "/DOWNLOAD.OLD") == big);
    EXPECT_TRUE(ReadFile(archive) == before);
    EXPECT_EQ((std::vector<std::string>{"1221TXT.001"}), Listing(small));
  }
}

TEST_F(LorzipTest, ALinkAtTheArchiveNameIsRefusedAndItsTargetIsNeitherReadNorWritten) {
  fs::create_directory(dir_ + "/home");
  fs::create_directory(dir_ + "/elsewhere");
  WriteFile(dir_ + "/elsewhere/THEIRS.TXT", "theirs");
  ASSERT_EQ(
      0, Lorzip({"-ex", dir_ + "/elsewhere/OTHER.ZIP", dir_ + "/elsewhere/THEIRS.TXT"}).exitCode);
  const std::string other = ReadFile(dir_ + "/elsewhere/OTHER.ZIP");
  // The first link leads to a valid archive, so only the link itself can be the reason for
  // refusing it; the second would let a new file be created at its target if it were followed.
  const struct {
    const char* name;
    std::string target;
  } links[] = {
      {"to an archive elsewhere", dir_ + "/elsewhere/OTHER.ZIP"},
      {"dangling", dir_ + "/elsewhere/NEW.ZIP"},
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    const std::string archive = dir_ + "/home/1221TXT.001";
    fs::create_symlink(link.target, archive);
    WriteFile(dir_ + "/home/DOWNLOAD.OLD", "purged\r\n");

    Outcome run = Lorzip({"-ex", "-m", archive, dir_ + "/home/DOWNLOAD.OLD"});
    EXPECT_EQ(4, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("symbolic link")) << run.err;
    // The link must still be a link: a rename over the name would have put a regular file in its
    // place.
    EXPECT_TRUE(fs::is_symlink(archive));
    EXPECT_EQ("purged\r\n", ReadFile(dir_ + "/home/DOWNLOAD.OLD"));
    EXPECT_EQ(other, ReadFile(dir_ + "/elsewhere/OTHER.ZIP"));
    EXPECT_FALSE(fs::exists(dir_ + "/elsewhere/NEW.ZIP"));
    EXPECT_EQ((std::vector<std::string>{"1221TXT.001", "DOWNLOAD.OLD"}), Listing(dir_ + "/home"));
    // Removes the link and not its target, so that the next round can make its own under the same
    // name.
    fs::remove(archive);
  }
}

TEST_F(LorzipTest, ANewArchiveTakesTheUmaskAndAnArchiveAddedToKeepsItsMode) {
  // The purge runs lorzip with a umask that removes every bit its log lacks (0600 here).
  const mode_t saved = umask(0177);
  WriteFile(dir_ + "/DOWNLOAD.OLD", "purged\r\n");
  Outcome made = Lorzip({"-ex", dir_ + "/1221TXT.001", dir_ + "/DOWNLOAD.OLD"});
  WriteFile(dir_ + "/OTHER.ZIP.SRC", "x");
  Outcome first = Lorzip({dir_ + "/OTHER.ZIP", dir_ + "/OTHER.ZIP.SRC"});
  // Put back before the first assertion, since a failing ASSERT leaves the test at once and later
  // tests would inherit the mask. lorzip got it through fork and execve.
  umask(saved);
  ASSERT_EQ(0, made.exitCode) << made.err;
  ASSERT_EQ(0, first.exitCode) << first.err;
  struct stat st;
  ASSERT_EQ(0, stat((dir_ + "/1221TXT.001").c_str(), &st));
  // 0666 & ~0177 is 0600.
  EXPECT_EQ(0600u, st.st_mode & 0777);

  // Mode 0644 has read bits that a umask of 0177 takes from a new file, so finding them after the
  // second store shows that the mode came from the old archive and not from the umask.
  fs::permissions(dir_ + "/OTHER.ZIP", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
  umask(0177);
  Outcome added = Lorzip({"-ex", dir_ + "/OTHER.ZIP", dir_ + "/DOWNLOAD.OLD"});
  umask(saved);
  ASSERT_EQ(0, added.exitCode) << added.err;
  ASSERT_EQ(0, stat((dir_ + "/OTHER.ZIP").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
}

}  // namespace
