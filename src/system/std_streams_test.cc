/*
 * Uses pipes in place of real output streams, so the result does not depend on how the test was
 * started.
 */
#include "system/std_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace lorvant {
namespace {

TEST(StdStreamsTest, TwoDescriptorsOfOneFileAreTheSameAndOfTwoFilesAreNot) {
  int first[2], second[2];
  ASSERT_EQ(0, ::pipe(first));
  ASSERT_EQ(0, ::pipe(second));
  const int copy = ::dup(first[1]);
  EXPECT_TRUE(SameOpenFile(first[1], copy));      // 2>&1
  // Both ends share one inode, so the direction of a descriptor plays no part.
  EXPECT_TRUE(SameOpenFile(first[0], first[1]));  // the two ends of one pipe
  EXPECT_FALSE(SameOpenFile(first[1], second[1]));
  // -1 makes fstat fail, which counts as different.
  EXPECT_FALSE(SameOpenFile(first[1], -1));
  for (int fd : {first[0], first[1], second[0], second[1], copy}) ::close(fd);
}

}  // namespace
}  // namespace lorvant
