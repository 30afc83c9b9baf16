/*
 * Checks the /proc scan against a forked child that holds a temporary file open, with two pipes to
 * keep the steps in order: the child reports on one once it has tried the open, and waits on the
 * other until the parent closes it.
 */
#include "system/held_open_elsewhere.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace lorvant {
namespace {

TEST(OpenFilesTest, AFileIsHeldWhileAnotherProcessHasItOpenEvenAfterItsName) {
  char tmpl[] = "/tmp/lorvant-held-XXXXXX";
  const int own = ::mkstemp(tmpl);
  ASSERT_GE(own, 0);
  struct stat st;
  ASSERT_EQ(0, ::fstat(own, &st));
  EXPECT_FALSE(HeldOpenElsewhere(st.st_dev, st.st_ino)) << "this process's own descriptors";

  int opened[2], done[2];
  ASSERT_EQ(0, ::pipe2(opened, O_CLOEXEC));
  ASSERT_EQ(0, ::pipe2(done, O_CLOEXEC));
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(own);
    ::close(opened[0]);
    ::close(done[1]);
    const int fd = ::open(tmpl, O_WRONLY | O_APPEND);
    char c = 'x';
    (void)!::write(opened[1], &c, 1);
    (void)!::read(done[0], &c, 1);  // until the test is done
    ::close(fd);
    _exit(0);
  }
  ::close(opened[1]);
  ::close(done[0]);
  char c;
  // Blocks until the child has got past its open, so the scan cannot run too early.
  ASSERT_EQ(1, ::read(opened[0], &c, 1));
  EXPECT_TRUE(HeldOpenElsewhere(st.st_dev, st.st_ino));
  ::unlink(tmpl);
  EXPECT_TRUE(HeldOpenElsewhere(st.st_dev, st.st_ino)) << "a name is not needed";
  ::close(done[1]);
  ::waitpid(holder, nullptr, 0);
  // The wait above has seen the child exit, so its descriptor is gone; own, still open here, must
  // not count.
  EXPECT_FALSE(HeldOpenElsewhere(st.st_dev, st.st_ino));
  ::close(own);
  ::close(opened[0]);
}

}  // namespace
}  // namespace lorvant
