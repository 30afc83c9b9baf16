/*
 * Checks the numbering, the choice of a free name and the recognition of names, with a set or a
 * lambda in place of the disk so that no file is made.
 */
#include "archive/archive_name.h"

#include <set>

#include "gtest/gtest.h"

namespace lorvant {
namespace {

TEST(ArchiveNameTest, SequenceNumbersHaveThreeDigits) {
  const std::pair<int, const char*> cases[] = {{1, "001"},  {2, "002"},   {9, "009"},  {10, "010"},
                                               {99, "099"}, {100, "100"}, {998, "998"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(ArchiveSequenceText(n), text) << n;
}

TEST(ArchiveNameTest, TakesTheFirstFreeNumberOfTheDay) {
  // The gap at 002 must be filled although 003 is taken, and TXT and LOG are numbered apart: the
  // taken LOG 002 leaves LOG 001 free.
  std::set<std::string> taken = {"C:\\LOR\\1221TXT.001", "C:\\LOR\\1221TXT.003",
                                 "C:\\LOR\\1221LOG.002"};
  auto exists = [&](const std::string& name) { return taken.count(name) != 0; };
  EXPECT_EQ(ChooseArchiveName("C:\\LOR\\", "12-21-2026", "TXT.", exists), "C:\\LOR\\1221TXT.002");
  EXPECT_EQ(ChooseArchiveName("C:\\LOR\\", "12-21-2026", "LOG.", exists), "C:\\LOR\\1221LOG.001");
  EXPECT_EQ(ChooseArchiveName("", "03-06-1994", "LOG.", exists), "0306LOG.001");
}

TEST(ArchiveNameTest, Reuses998WhenEveryNumberIsTaken) {
  int asked = 0;
  auto exists = [&](const std::string& name) {
    // A total of 998 calls shows that the search ends after the last number and does not start
    // over.
    ++asked;
    EXPECT_NE(name, "1221TXT.999");
    return true;
  };
  EXPECT_EQ(ChooseArchiveName("", "12-21-2026", "TXT.", exists), "1221TXT.998");
  EXPECT_EQ(asked, 998);
}

TEST(ArchiveNameTest, TellsTheNamesOfTheArchivesFromOthers) {
  std::string kind;
  EXPECT_TRUE(IsArchiveName("1221TXT.001", &kind));
  EXPECT_EQ(kind, "TXT.");
  EXPECT_TRUE(IsArchiveName("0306log.998", &kind));
  EXPECT_EQ(kind, "LOG.");
  // Near misses: a suffix after the number, another kind, a short date or number, a letter among
  // the digits, no dot.
  for (const char* other : {"1221TXT.001.a1B2c3", "1221ZIP.001", "122TXT.001", "1221TXT.01",
                            "X221TXT.001", "1221TXT_001", "RESTORED", "PENDING"}) {
    EXPECT_FALSE(IsArchiveName(other)) << other;
  }
}

}  // namespace
}  // namespace lorvant
