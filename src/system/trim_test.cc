/*
 * Checks trimming and upper-casing on short texts, including NULs and a byte above 127.
 */
#include "system/trim.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

TEST(TrimBlanksTest, RemovesBlanksTabsAndNulsAtBothEndsOnly) {
  // Texts with NULs need an explicit length: 6 letters, 3 NULs and 2 blanks make the 11 below.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {std::string("\0\0\0", 3), ""},
      {"  \tC:\\PCB \t", "C:\\PCB"},
      {std::string("C:\\PCB\0\0\0  ", 11), "C:\\PCB"},
      {"  john   doe  ", "john   doe"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, TrimBlanks(c.in)) << c.in;
}

TEST(UpperCaseTest, FoldsOnlyAToZ) { EXPECT_EQ("JOHN DOE \x81", UpperCase("john Doe \x81")); }

}  // namespace
}  // namespace lorvant
