// lorzip's whole run in process: with a deflater that damages one block, the check refuses
// it, lorzip ends with exit code 6 and a message that names the block; with a disk that
// fails under the archive, the failure is reported with its exit code. Either way the
// archive keeps the bytes it had and the file stays.
#include "lorzip/run.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/crash_disk.h"
#include "support/fault_disk.h"
#include "support/host_files.h"
#include "support/posix_files.h"
#include "support/scratch_dir.h"
#include "system/disk.h"
#include "system/folder.h"
#include "zip/zip_archive.h"

namespace lorzip {
namespace {

namespace fs = std::filesystem;

// Log-like lines, a little over two and a half blocks of them.
std::string PurgedLines() {
  std::string text;
  for (int i = 0; text.size() < 5 * kBlockSize / 2; ++i) {
    text += "FILE" + std::to_string(i) + ".ZIP,JOHN DOE," + std::to_string(i % 28 + 1) +
            "-11-2026,10:00,U\r\n";
  }
  return text;
}

std::size_t Deflate(libdeflate_compressor* c, const unsigned char* in, std::size_t n,
                    unsigned char* out, std::size_t room) {
  return libdeflate_deflate_compress(c, in, n, out, room);
}

// Deflaters that go wrong on one block of the three.
std::size_t FlipAByteOfTheSecond(libdeflate_compressor* c, uint64_t block, const unsigned char* in,
                                 std::size_t n, unsigned char* out, std::size_t room) {
  std::size_t size = Deflate(c, in, n, out, room);
  // Blocks count from 0 here and from 1 in the message, so block 1 is reported as "block 2". XOR
  // with a nonzero mask is sure to change the byte, while the size stays as it was: a comparison
  // of lengths alone would see nothing.
  if (block == 1 && size > 0) out[size / 2] ^= 0x10;
  return size;
}

std::size_t FlipTheFirstLastBit(libdeflate_compressor* c, uint64_t block, const unsigned char* in,
                                std::size_t n, unsigned char* out, std::size_t room) {
  std::size_t size = Deflate(c, in, n, out, room);
  // Deflate keeps the final-block flag in the lowest bit of a stream's first byte, which is why
  // the mask is 0x01 on out[0].
  if (block == 0 && size > 0) out[0] ^= 0x01;  // the first deflate block's final bit
  return size;
}

std::size_t CutTheLastShort(libdeflate_compressor* c, uint64_t block, const unsigned char* in,
                            std::size_t n, unsigned char* out, std::size_t room) {
  std::size_t size = Deflate(c, in, n, out, room);
  // The bytes in out are whole; only the returned count is one less. A size of 0, libdeflate's
  // sign that the output did not fit, is passed on, since 0 - 1 would wrap to a huge size_t.
  return block == 2 && size > 0 ? size - 1 : size;
}

std::size_t DeflateTheWrongBytes(libdeflate_compressor* c, uint64_t block, const unsigned char* in,
                                 std::size_t n, unsigned char* out, std::size_t room) {
  if (block != 2) return Deflate(c, in, n, out, room);
  // The result is a well-formed stream of the right uncompressed length, so inflating it gives no
  // error and only its content can betray it. The input is const, hence the copy. Its last byte is
  // the line feed that ends the text: 0x0A ^ 0x20 = 0x2A.
  std::vector<unsigned char> other(in, in + n);
  other[n - 1] ^= 0x20;
  return Deflate(c, other.data(), n, out, room);
}

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// Runs lorzip with args in process, its output captured.
Outcome RunLorzip(const std::vector<std::string>& args, BlockDeflate deflate,
                  const lorvant::Environment& env = {},
                  const lorvant::FileHost& files = lorvant::testing::PosixFiles()) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome run;
  run.exitCode = Run(args, env, files, out, err, deflate);
  for (auto [file, text] : {std::pair{out, &run.out}, std::pair{err, &run.err}}) {
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      text->append(buffer, got);
    }
    std::fclose(file);
  }
  return run;
}

class LorzipRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared before dir_, which is initialised from it.
  lorvant::testing::ScratchDir scratch_;
  const std::string dir_ = scratch_.path();
};

TEST_F(LorzipRunTest, ABlockThatFailsItsCheckLeavesTheArchiveAndTheFile) {
  const std::string archive = dir_ + "/DOWNLOAD.001", file = dir_ + "/DOWNLOAD.OLD";
  const std::string lines = PurgedLines();
  ASSERT_EQ(3u, BlockCount(lines.size()));
  // An archive that holds an entry already.
  lorvant::testing::WriteHostFile(file, "the lines of the purge before\r\n");
  Outcome first = RunLorzip({"-ex", "-m", archive, file}, nullptr);
  ASSERT_EQ(0, first.exitCode) << first.err;
  const std::string before = lorvant::testing::ReadHostFile(archive);
  struct Case {
    const char* what;
    BlockDeflate deflate;
    const char* block;
  } cases[] = {
      {"a byte of the second block changed", FlipAByteOfTheSecond, "block 2: "},
      {"the first block ending in its first deflate block", FlipTheFirstLastBit, "block 1: "},
      {"the last block cut short", CutTheLastShort, "block 3: "},
      {"the last block deflated from other bytes", DeflateTheWrongBytes, "block 3: "},
  };
  for (const char* threads : {"1", "2", "15"}) {
    const lorvant::Environment env({std::string("LORZIP_THREADS=") + threads});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + threads + " threads");
      lorvant::testing::WriteHostFile(file, lines);
      Outcome run = RunLorzip({"-ex", "-m", archive, file}, c.deflate, env);
      EXPECT_EQ(6, run.exitCode) << run.err;
      EXPECT_EQ("", run.out);
      EXPECT_EQ(0u, run.err.find("lorzip: check of " + archive + " failed: " + c.block)) << run.err;
      EXPECT_TRUE(lorvant::testing::ReadHostFile(archive) == before) << "the archive changed";
      EXPECT_TRUE(lorvant::testing::ReadHostFile(file) == lines) << "the file changed";
      EXPECT_EQ((std::vector<std::string>{"DOWNLOAD.001", "DOWNLOAD.OLD"}), Listing(dir_));
    }
  }
  // The same run with lorzip's own deflater stores the file.
  Outcome run = RunLorzip({"-ex", "-m", archive, file}, nullptr);
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ((std::vector<std::string>{"DOWNLOAD.001"}), Listing(dir_));
}

// libzip reads the old archive and writes the new one through the disk of the run, so the
// fault disk reaches them as it reaches the log: each failure is reported with lorzip's exit
// code and leaves FILE where it was, and no temporary file beside the archive.
TEST_F(LorzipRunTest, AFailingDiskUnderTheArchiveIsReportedAndLeavesTheFile) {
  using lorvant::DiskOp;
  const std::string archive = dir_ + "/home/1221TXT.001", file = dir_ + "/pcb/DOWNLOAD.OLD";
  const std::string temp = archive + ".";  // ARCHIVE.XXXXXX
  fs::create_directory(dir_ + "/home");
  lorvant::testing::WriteHostFile(file, "the lines of the purge before\r\n");
  ASSERT_EQ(0, RunLorzip({"-ex", "-m", archive, file}, nullptr).exitCode);
  std::string before = lorvant::testing::ReadHostFile(archive);
  const std::string lines = PurgedLines();
  struct Case {
    const char* what;
    DiskOp op;
    const char* name;
    int err;
    int exitCode;
    std::string message;
    bool renamed;  // the new archive stands at ARCHIVE, only its folder's flush failed
  } cases[] = {
      {"a read of the old archive", DiskOp::kRead, "1221TXT.001", EIO, 4,
       "cannot open " + archive + ": Read error: Input/output error", false},
      {"the temporary file's creation", DiskOp::kCreate, "1221TXT.001.*", EACCES, 5,
       "cannot create a temporary file beside " + archive + ": Permission denied", false},
      {"a write of the new archive", DiskOp::kWrite, "1221TXT.001.*", ENOSPC, 5,
       "cannot write " + archive + ": Write error: No space left on device", false},
      {"the new archive's flush", DiskOp::kSync, "1221TXT.001.*", EIO, 5, "cannot flush " + temp,
       false},
      {"its rename over the archive", DiskOp::kRename, "1221TXT.001.*", EIO, 5,
       "cannot rename " + temp, false},
      {"the folder's flush after the rename", DiskOp::kSyncFolder, "home", EIO, 5,
       "cannot flush the folder of " + archive + " to disk: Input/output error", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lorvant::testing::WriteHostFile(file, lines);
    lorvant::FaultDisk faults(lorvant::PosixDiskInstance());
    faults.FailNamed(c.op, c.name, c.err);
    Outcome run;
    {
      const lorvant::FileHost files(faults);
      run = RunLorzip({"-ex", "-m", archive, file}, nullptr, {}, files);
    }
    EXPECT_GT(faults.Failed(), 0);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_EQ(0u, run.err.find("lorzip: " + c.message)) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(lorvant::testing::ReadHostFile(file) == lines) << "the file changed";
    const std::string after = lorvant::testing::ReadHostFile(archive);
    EXPECT_EQ(c.renamed, after != before) << "the archive is not what it should be";
    before = after;
    EXPECT_EQ((std::vector<std::string>{"1221TXT.001"}), Listing(dir_ + "/home"));
  }
}

// The entries of the archive at path, name and bytes, each read whole (libzip checks the CRC);
// none when it is no archive.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  const lorvant::Folder folder = lorvant::Folder::OfFile(lorvant::testing::PosixFiles(), path);
  const lorvant::ZipArchive za =
      lorvant::ZipArchive::Read(folder.OpenForRead(lorvant::BaseName(path)), ZIP_CHECKCONS);
  for (zip_int64_t i = 0; za && i < zip_get_num_entries(za.get(), 0); ++i) {
    zip_stat_t st;
    std::string bytes(zip_stat_index(za.get(), i, 0, &st) == 0 ? st.size : 0, '\0');
    const lorvant::ZipEntry entry = za.OpenEntry(i);
    const zip_int64_t got = entry ? zip_fread(entry.get(), bytes.data(), bytes.size()) : -1;
    entries.emplace_back(st.name, got == zip_int64_t(bytes.size()) ? bytes : "<unread>");
  }
  return entries;
}

// The crash disk sees every call of lorzip's: whatever call a power cut follows, FILE's bytes
// are still in FILE or in an archive that reads whole, and the archive is the old one or
// the new one, never a part of either.
TEST_F(LorzipRunTest, APowerCutAnywhereLeavesTheFileOrAnArchiveThatHoldsIt) {
  using lorvant::testing::CrashDisk;
  const std::string archive = dir_ + "/home/1221TXT.001", file = dir_ + "/pcb/DOWNLOAD.OLD";
  const std::string first = "the lines of the purge before\r\n";
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "FILE" + std::to_string(i) + ".ZIP,JOHN DOE,U\r\n";
  const lorvant::Environment env({"LORZIP_THREADS=1"});
  for (CrashDisk::Model model :
       {CrashDisk::Model::kOnlyFlushed, CrashDisk::Model::kEntriesInOrder}) {
    for (int point = 1;; ++point) {
      SCOPED_TRACE("model " + std::to_string(static_cast<int>(model)) + ", cut after point " +
                   std::to_string(point));
      fs::remove_all(dir_ + "/home");
      fs::create_directory(dir_ + "/home");
      lorvant::testing::WriteHostFile(file, first);
      ASSERT_EQ(0, RunLorzip({"-ex", "-m", archive, file}, nullptr, env).exitCode);
      lorvant::testing::WriteHostFile(file, lines);
      Outcome run;
      bool crashed = false;
      {
        CrashDisk disk(lorvant::PosixDiskInstance(), dir_, model);
        disk.CrashAfter(point);
        {
          const lorvant::FileHost files(disk);
          run = RunLorzip({"-ex", "-m", archive, file}, nullptr, env, files);
        }
        crashed = disk.crashed();
        disk.PowerCut();
      }
      const auto entries = Entries(archive);
      ASSERT_FALSE(entries.empty()) << "the archive does not read";
      EXPECT_TRUE(entries[0].second == first) << "the old entry is lost";
      const bool stored = entries.size() == 2 && entries[1].second == lines;
      EXPECT_TRUE(stored || entries.size() == 1) << "the archive is neither the old nor the new";
      EXPECT_TRUE(stored || lorvant::testing::ReadHostFile(file) == lines) << "the file is lost";
      // Success is said only of a file that the archive holds after the cut (a cut after
      // FILE's removal leaves only the flush of its folder undone, which lorzip lets go).
      EXPECT_TRUE(stored || run.exitCode != 0) << "success was reported of a lost store";
      if (!crashed) {
        EXPECT_EQ(0, run.exitCode) << run.err;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace lorzip
