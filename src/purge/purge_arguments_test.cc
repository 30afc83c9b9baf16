/*
 * Feeds whole command arguments to the two criterion parsers and checks the accepted values, the
 * modes and the refusals, mostly from tables. Rounding gets cases on both sides of each limit,
 * because the range is applied after it. The last two tests cover the wording of the faults and
 * the comparison of a name with a piece of log text.
 */
#include "purge/purge_arguments.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

// The halves show the rounding: 30.5 and 2.5 go down to 30 and 2, 31.5 goes up to 32. Blanks and
// TABs around a number are accepted, while letters or a second number after it are not, so 3O with
// a letter O fails.
TEST(DownloadCriterionTest, DaysToKeepAreRoundedHalfToEvenAndMustLieIn1To363) {
  struct Case {
    const char* argument;
    int32_t days;  // 0: rejected
  } cases[] = {
      {"TEXTDAYS:30", 30},    {"TEXTDAYS:363", 363}, {"TEXTDAYS:1", 1},      {"TEXTDAYS:364", 0},
      {"TEXTDAYS:0", 0},      {"TEXTDAYS:-5", 0},    {"TEXTDAYS:ABC", 0},    {"TEXTDAYS:", 0},
      {"TEXTDAYS", 0},        {"TEXTDAYS:30.5", 30}, {"TEXTDAYS:31.5", 32},  {"TEXTDAYS:2.5", 2},
      {"TEXTDAYS: 45X", 0},   {"TEXTDAYS:30:7", 30}, {"TEXTDAYS:0.4", 0},    {"TEXTDAYS: 45 ", 45},
      {"TEXTDAYS:3O", 0},     {"TEXTDAYS:1E9", 0},   {"TEXTDAYS:30DAYS", 0}, {"TEXTDAYS:30 7", 0},
      {"TEXTDAYS:+30\t", 30},
  };
  for (const auto& c : cases) {
    auto criterion = DownloadCriterion(c.argument, true, false, false);
    // 0 can mark a rejection because it is never an accepted day count.
    if (c.days == 0) {
      EXPECT_FALSE(criterion) << c.argument;
    } else {
      ASSERT_TRUE(criterion) << c.argument;
      EXPECT_EQ(c.days, criterion->daysToKeep) << c.argument;
      EXPECT_EQ(kPurgeByDays, criterion->purgeMode);
    }
  }
}

TEST(DownloadCriterionTest, NamesAreTrimmedUpperCasedAndMustNotBeEmpty) {
  auto byName = DownloadCriterion("TEXTNAME: \tsysop  ", false, true, false);
  ASSERT_TRUE(byName);
  EXPECT_EQ("SYSOP", byName->name);
  EXPECT_EQ(kPurgeByName, byName->purgeMode);

  // The two blanks inside the name must survive, as only the ends are trimmed.
  auto inner = DownloadCriterion("TEXTNAME:John  Doe", false, true, false);
  ASSERT_TRUE(inner);
  EXPECT_EQ("JOHN  DOE", inner->name);

  auto byFile = DownloadCriterion("TEXTFILE:showfr11.zip", false, false, true);
  ASSERT_TRUE(byFile);
  EXPECT_EQ("SHOWFR11.ZIP", byFile->name);
  EXPECT_EQ(kPurgeByFile, byFile->purgeMode);

  // "TEXTNAME::" has a second colon, yet its second field is still empty. The flags alone choose
  // the mode, so the same TEXTNAME arguments also serve for the test by file.
  for (const char* rejected : {"TEXTNAME:", "TEXTNAME", "TEXTNAME:   ", "TEXTNAME::"}) {
    EXPECT_FALSE(DownloadCriterion(rejected, false, true, false)) << rejected;
    EXPECT_FALSE(DownloadCriterion(rejected, false, false, true)) << rejected;
  }
}

TEST(CallerCriterionTest, ValueIsTheThirdFieldAndTheNodeTheSecond) {
  auto days = CallerCriterion("CALLDAYS:2:30", true, false);
  ASSERT_TRUE(days);
  EXPECT_EQ(30, days->criterion.daysToKeep);
  EXPECT_EQ(kPurgeByDays, days->criterion.purgeMode);
  EXPECT_EQ(2, days->nodeNumber);

  EXPECT_EQ(1, CallerCriterion("CALLDAYS:0:30", true, false)->nodeNumber);
  // 30.6 rounds up to 31, while the exact half in the next line goes to the even 30.
  EXPECT_EQ(31, CallerCriterion("CALLDAYS:7:30.6", true, false)->criterion.daysToKeep);
  EXPECT_EQ(30, CallerCriterion("CALLDAYS:7:30.5", true, false)->criterion.daysToKeep);
  EXPECT_EQ(363, CallerCriterion("CALLDAYS:1:363", true, false)->criterion.daysToKeep);
  // Without the node field the days stand in field 2 and field 3 is empty.
  for (const char* rejected : {"CALLDAYS:30", "CALLDAYS:1:364", "CALLDAYS:1:0", "CALLDAYS:1:"}) {
    EXPECT_FALSE(CallerCriterion(rejected, true, false)) << rejected;
  }

  // A node number with anything but blanks after it is refused, as a bad day count is.
  for (const char* rejected :
       {"CALLDAYS:1X:30", "CALLDAYS:1E9:30", "CALLNAME:2ND:JOHN", "CALLDAYS:O:30"}) {
    // Tried by days and by name: the third field is acceptable in at least one of the two, so the
    // node number has to be what refuses it there.
    EXPECT_FALSE(CallerCriterion(rejected, true, false)) << rejected;
    EXPECT_FALSE(CallerCriterion(rejected, false, true)) << rejected;
  }
  // Blanks on both sides of the node number are allowed, as they are around a day count.
  EXPECT_EQ(3, CallerCriterion("CALLDAYS: 3 :30", true, false)->nodeNumber);

  auto name = CallerCriterion("CALLNAME:1: john doe ", false, true);
  ASSERT_TRUE(name);
  EXPECT_EQ("JOHN DOE", name->criterion.name);
  EXPECT_EQ(kPurgeByName, name->criterion.purgeMode);
  EXPECT_FALSE(CallerCriterion("CALLNAME:1:", false, true));
  // The name stands where the node number belongs, and the value is empty.
  EXPECT_FALSE(CallerCriterion("CALLNAME:JOHN DOE", false, true));
}

// Node numbers 1 to 32767 as typed, 0 read as 1 (halves to even); any other is refused.
TEST(CallerCriterionTest, NodeNumbersOutsideTheRangeAreRefused) {
  // -0.4 and 0.5 both round to 0 and so become node 1; 1.5 goes to the even 2, and 32767.4 comes
  // back down to the upper limit.
  const std::pair<const char*, int> taken[] = {
      {"CALLDAYS:0:30", 1},   {"CALLDAYS:-0.4:30", 1},      {"CALLDAYS:0.5:30", 1},
      {"CALLDAYS:1.5:30", 2}, {"CALLDAYS:32767:30", 32767}, {"CALLDAYS:32767.4:30", 32767},
  };
  for (const auto& [argument, node] : taken) {
    auto args = CallerCriterion(argument, true, false);
    ASSERT_TRUE(args) << argument;
    EXPECT_EQ(node, args->nodeNumber) << argument;
  }
  // -0.6 rounds to -1 and 32767.6 to 32768, each one step outside the range. 70000000000 does not
  // fit 32 bits and must not wrap round into an accepted node.
  for (const char* refused :
       {"CALLDAYS:-1:30", "CALLDAYS:-0.6:30", "CALLDAYS:32768:30", "CALLDAYS:99999:30",
        "CALLDAYS:32767.6:30", "CALLDAYS:70000000000:30"}) {
    EXPECT_FALSE(CallerCriterion(refused, true, false)) << refused;
    // By name, "30X" is a good value, so the refusal can come from the node number alone.
    EXPECT_FALSE(CallerCriterion(std::string(refused) + "X", false, true)) << refused;
  }
}

// Each message quotes the field that failed, not the whole argument, and an accepted argument
// gives an empty string.
TEST(ArgumentFaultTest, SaysTheAllowedRange) {
  struct Case {
    const char* argument;
    bool caller, byDays;
    std::string fault;
  };
  // The CALL rows with a bad node carry a good value, and the row with 0 days carries a good node,
  // so each row has one fault to report.
  const Case cases[] = {
      {"TEXTDAYS:365", false, true,
       "the number of days to keep must be from 1 to 363, not \"365\""},
      {"TEXTDAYS:3O", false, true, "the number of days to keep must be from 1 to 363, not \"3O\""},
      {"TEXTDAYS:", false, true, "the number of days to keep must be from 1 to 363, not \"\""},
      {"TEXTNAME:  ", false, false, "the name to purge is empty"},
      {"CALLDAYS:-1:30", true, true,
       "the node number must be a whole number from 1 to 32767 (0 is node 1), not \"-1\""},
      {"CALLNAME:99999:JOHN", true, false,
       "the node number must be a whole number from 1 to 32767 (0 is node 1), not \"99999\""},
      {"CALLDAYS:2:0", true, true, "the number of days to keep must be from 1 to 363, not \"0\""},
      {"CALLDAYS:2:30", true, true, ""},
      {"TEXTFILE:X.ZIP", false, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fault, ArgumentFault(c.argument, c.caller, c.byDays)) << c.argument;
  }
}

TEST(NameMatchesTest, WholeTrimmedAndFoldedAToZOnly) {
  // The bytes 0x81 and 0x9A lie outside a to z and must not be folded into each other. Their
  // literals are split because the b and e that follow would otherwise be read as more hex digits
  // of the escape.
  struct Case {
    const char* text;
    const char* name;
    bool match;
  } cases[] = {
      {"SYSOP", "SYSOP", true},
      {" sysop\t", "SYSOP", true},
      {"SYSOP2", "SYSOP", false},
      {"SYS", "SYSOP", false},
      {"", "SYSOP", false},
      {"john  doe", "JOHN DOE", false},
      {"John Doe", "JOHN DOE", true},
      {"\x81"
       "ber",
       "\x9A"
       "BER",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.match, NameMatches(c.text, c.name)) << c.text;
  // The length 7 is given explicitly so that the two NULs belong to the text; a plain C string
  // would end before them and leave their trimming untested.
  EXPECT_TRUE(NameMatches(std::string("SYSOP\0\0", 7), "SYSOP"));
}

}  // namespace
}  // namespace lorvant
