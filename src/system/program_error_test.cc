/*
 * Checks the errno table and the exception built from it, without touching a disk.
 */
#include "system/program_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lorvant {
namespace {

// The codes are written as plain numbers, not by their enum names, so that renumbering a code
// fails here.
TEST(ErrorCodeFromErrnoTest, MapsHostFailuresToTheProgramsCodes) {
  struct Case {
    int err, code;
  } cases[] = {
      {ENOENT, 53},       {ENOSPC, 61}, {EDQUOT, 61}, {EIO, 57},    {EMFILE, 67}, {ENFILE, 67},
      {ENOMEM, 7},        {EACCES, 75}, {EPERM, 75},  {EROFS, 75},  {EISDIR, 75}, {ENOTDIR, 76},
      {ENAMETOOLONG, 64}, {ENXIO, 68},  {ENODEV, 68}, {EAGAIN, 70}, {EBUSY, 70},  {ETXTBSY, 70},
      {EEXIST, 58},       {EXDEV, 74},  {EPROTO, 57},  // anything unknown is a device failure
  };
  // The errno is printed on a mismatch, since the loop hides which case failed.
  for (const auto& c : cases) EXPECT_EQ(c.code, ErrorCodeFromErrno(c.err)) << c.err;
}

TEST(ThrowErrnoTest, CarriesCodeOperationAndPath) {
  try {
    ThrowErrno(ENOSPC, "write", "/srv/pcb/DOWNLOAD.NEW");
    FAIL() << "no throw";
  } catch (const ProgramError& e) {
    EXPECT_EQ(61, e.code());
    EXPECT_EQ("write", e.operation());
    EXPECT_EQ("/srv/pcb/DOWNLOAD.NEW", e.path());
    // Only the path is looked for in what(), leaving the rest of its wording free.
    EXPECT_NE(std::string(e.what()).find("/srv/pcb/DOWNLOAD.NEW"), std::string::npos);
  }
}

}  // namespace
}  // namespace lorvant
