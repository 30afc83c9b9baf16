// libzip on the file boundary: an archive is read and written only through the descriptors it
// is given, on their disk; libzip makes, renames and deletes no file of its own, and the
// disk's failures reach it with the host's cause.
#include "zip/zip_archive.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/fault_disk.h"
#include "support/scratch_dir.h"
#include "system/disk.h"
#include "system/file_host.h"

namespace lorvant {
namespace {

// The entries of an open archive, name and bytes.
std::vector<std::pair<std::string, std::string>> Entries(const ZipArchive& za) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za.get(), 0); ++i) {
    zip_stat_t st;
    EXPECT_EQ(0, zip_stat_index(za.get(), i, 0, &st));
    std::string bytes(st.size, '\0');
    const ZipEntry entry = za.OpenEntry(i);
    EXPECT_TRUE(entry != nullptr);
    if (entry) {
      EXPECT_EQ(zip_int64_t(st.size), zip_fread(entry.get(), bytes.data(), st.size));
    }
    entries.emplace_back(st.name, bytes);
  }
  return entries;
}

// Adds name holding text (a copy that libzip frees).
void Add(const ZipArchive& za, const std::string& name, const std::string& text) {
  void* copy = std::malloc(text.size());
  std::memcpy(copy, text.data(), text.size());
  zip_source_t* source = zip_source_buffer(za.get(), copy, text.size(), 1);
  ASSERT_NE(nullptr, source);
  ASSERT_GE(zip_file_add(za.get(), name.c_str(), source, 0), 0) << zip_strerror(za.get());
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  testing::ScratchDir scratch_;
  FaultDisk faults_{PosixDiskInstance()};
  FileHost files_{faults_};
  Folder folder_ = Folder::Open(files_, scratch_.path());
};

TEST_F(ZipArchiveTest, WritesTheNewArchiveOnlyToItsFileAndReadsTheOldOneThroughTheDisk) {
  {
    ZipArchive za = ZipArchive::Update(std::nullopt, folder_.Create("FIRST.ZIP", 0600, O_RDWR));
    ASSERT_TRUE(za) << za.openError();
    Add(za, "A.OLD", "first\r\n");
    ASSERT_TRUE(za.Close()) << zip_strerror(za.get());
  }
  const std::string first = scratch_.Read("FIRST.ZIP");
  const int reads = faults_.Calls(DiskOp::kRead);
  {
    ZipArchive za = ZipArchive::Update(folder_.OpenForRead("FIRST.ZIP"),
                                       folder_.Create("SECOND.ZIP", 0600, O_RDWR));
    ASSERT_TRUE(za) << za.openError();
    Add(za, "B.OLD", "second\r\n");
    ASSERT_TRUE(za.Close()) << zip_strerror(za.get());
  }
  EXPECT_GT(faults_.Calls(DiskOp::kRead), reads) << "the old archive was not read on the disk";
  // libzip made no file of its own, renamed none, and left the old archive as it was.
  EXPECT_EQ(2, faults_.Calls(DiskOp::kCreate));
  EXPECT_EQ(0, faults_.Calls(DiskOp::kRename));
  EXPECT_EQ((std::vector<std::string>{"FIRST.ZIP", "SECOND.ZIP"}), folder_.List());
  EXPECT_TRUE(scratch_.Read("FIRST.ZIP") == first);

  const ZipArchive second = ZipArchive::Read(folder_.OpenForRead("SECOND.ZIP"), ZIP_CHECKCONS);
  ASSERT_TRUE(second) << second.openError();
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"A.OLD", "first\r\n"},
                                                              {"B.OLD", "second\r\n"}}),
            Entries(second));
}

TEST_F(ZipArchiveTest, TheDisksFailuresReachLibzipWithTheHostsCause) {
  {
    ZipArchive za = ZipArchive::Update(std::nullopt, folder_.Create("GOOD.ZIP", 0600, O_RDWR));
    Add(za, "A.OLD", "lines\r\n");
    ASSERT_TRUE(za.Close()) << zip_strerror(za.get());
  }
  scratch_.Write("EMPTY.ZIP", "");
  // Reading.
  const struct {
    const char* name;
    int err;
    std::string why;
  } reads[] = {
      {"GOOD.ZIP", EIO, "Read error: Input/output error"},
      {"EMPTY.ZIP", 0, "Not a zip archive"},  // as with libzip's own file sources
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.name);
    if (c.err != 0) faults_.FailNamed(DiskOp::kRead, c.name, c.err);
    const ZipArchive za = ZipArchive::Read(folder_.OpenForRead(c.name));
    EXPECT_FALSE(za);
    EXPECT_EQ(c.why, za.openError());
    faults_.Clear();
  }
  // Writing: the archive stays open and says why.
  faults_.FailNamed(DiskOp::kWrite, "FULL.ZIP", ENOSPC);
  ZipArchive za =
      ZipArchive::Update(folder_.OpenForRead("GOOD.ZIP"), folder_.Create("FULL.ZIP", 0600, O_RDWR));
  ASSERT_TRUE(za) << za.openError();
  Add(za, "B.OLD", "more lines\r\n");
  EXPECT_FALSE(za.Close());
  EXPECT_EQ("Write error: No space left on device", std::string(zip_strerror(za.get())));
}

}  // namespace
}  // namespace lorvant
