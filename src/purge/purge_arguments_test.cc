/*
 * Checks the reading of purge arguments, from the raw text to the criterion, the node number or
 * the fault message, and the comparison of names. Tables of arguments run through one call each
 * and stream the argument into a failure, so a broken row can be told from its neighbours. The
 * rows sit on the edges of the rules: ends of ranges, halves, blanks, trailing letters and missing
 * fields.
 */
#include "purge/purge_arguments.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

// Halves show the rounding: 2.5 and 30.5 go down to the even 2 and 30, 31.5 goes up to 32. In 30:7
// the 7 is a field of its own and is ignored, while 30 7 is one field with something after the
// number and is refused.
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
    auto criterion = DownloadCriterion(c.argument, PurgeMode::kByDays);
    // 0 can stand for a refusal in the table because no accepted day count is below 1.
    if (c.days == 0) {
      EXPECT_FALSE(criterion) << c.argument;
    } else {
      ASSERT_TRUE(criterion) << c.argument;
      EXPECT_EQ(c.days, criterion->daysToKeep) << c.argument;
      EXPECT_EQ(PurgeMode::kByDays, criterion->purgeMode);
    }
  }
}

TEST(DownloadCriterionTest, NamesAreTrimmedUpperCasedAndMustNotBeEmpty) {
  auto byName = DownloadCriterion("TEXTNAME: \tsysop  ", PurgeMode::kByName);
  ASSERT_TRUE(byName);
  EXPECT_EQ("SYSOP", byName->name);
  EXPECT_EQ(PurgeMode::kByName, byName->purgeMode);

  auto inner = DownloadCriterion("TEXTNAME:John  Doe", PurgeMode::kByName);
  ASSERT_TRUE(inner);
  EXPECT_EQ("JOHN  DOE", inner->name);

  auto byFile = DownloadCriterion("TEXTFILE:showfr11.zip", PurgeMode::kByFile);
  ASSERT_TRUE(byFile);
  EXPECT_EQ("SHOWFR11.ZIP", byFile->name);
  EXPECT_EQ(PurgeMode::kByFile, byFile->purgeMode);

  for (const char* rejected : {"TEXTNAME:", "TEXTNAME", "TEXTNAME:   ", "TEXTNAME::"}) {
    EXPECT_FALSE(DownloadCriterion(rejected, PurgeMode::kByName)) << rejected;
    EXPECT_FALSE(DownloadCriterion(rejected, PurgeMode::kByFile)) << rejected;
  }
}

TEST(CallerCriterionTest, ValueIsTheThirdFieldAndTheNodeTheSecond) {
  auto days = CallerCriterion("CALLDAYS:2:30", PurgeMode::kByDays);
  ASSERT_TRUE(days);
  EXPECT_EQ(30, days->criterion.daysToKeep);
  EXPECT_EQ(PurgeMode::kByDays, days->criterion.purgeMode);
  EXPECT_EQ(2, days->nodeNumber);

  EXPECT_EQ(1, CallerCriterion("CALLDAYS:0:30", PurgeMode::kByDays)->nodeNumber);
  // 30.6 rounds up to 31, yet 30.5 goes to the even 30, the same rule as for the download list.
  EXPECT_EQ(31, CallerCriterion("CALLDAYS:7:30.6", PurgeMode::kByDays)->criterion.daysToKeep);
  EXPECT_EQ(30, CallerCriterion("CALLDAYS:7:30.5", PurgeMode::kByDays)->criterion.daysToKeep);
  EXPECT_EQ(363, CallerCriterion("CALLDAYS:1:363", PurgeMode::kByDays)->criterion.daysToKeep);
  // Without the node field the days stand in field 2 and field 3 is empty.
  for (const char* rejected : {"CALLDAYS:30", "CALLDAYS:1:364", "CALLDAYS:1:0", "CALLDAYS:1:"}) {
    EXPECT_FALSE(CallerCriterion(rejected, PurgeMode::kByDays)) << rejected;
  }

  // A node number with anything but blanks after it is refused, as a bad day count is.
  for (const char* rejected :
       {"CALLDAYS:1X:30", "CALLDAYS:1E9:30", "CALLNAME:2ND:JOHN", "CALLDAYS:O:30"}) {
    EXPECT_FALSE(CallerCriterion(rejected, PurgeMode::kByDays)) << rejected;
    // By name, 30 and JOHN are both good values, so here the node field alone causes the refusal.
    EXPECT_FALSE(CallerCriterion(rejected, PurgeMode::kByName)) << rejected;
  }
  EXPECT_EQ(3, CallerCriterion("CALLDAYS: 3 :30", PurgeMode::kByDays)->nodeNumber);

  auto name = CallerCriterion("CALLNAME:1: john doe ", PurgeMode::kByName);
  ASSERT_TRUE(name);
  EXPECT_EQ("JOHN DOE", name->criterion.name);
  EXPECT_EQ(PurgeMode::kByName, name->criterion.purgeMode);
  // The node is good and the name empty; in the next line the name has slipped into the node field
  // and the third field is empty.
  EXPECT_FALSE(CallerCriterion("CALLNAME:1:", PurgeMode::kByName));
  EXPECT_FALSE(CallerCriterion("CALLNAME:JOHN DOE", PurgeMode::kByName));
}

// Node numbers 1 to 32767 as typed, 0 read as 1 (halves to even); any other is refused.
TEST(CallerCriterionTest, NodeNumbersOutsideTheRangeAreRefused) {
  // -0.4 and 0.5 both round to 0 and so mean node 1, 1.5 goes to the even 2, and 32767.4 still
  // comes down to the upper end.
  const std::pair<const char*, int> taken[] = {
      {"CALLDAYS:0:30", 1},   {"CALLDAYS:-0.4:30", 1},      {"CALLDAYS:0.5:30", 1},
      {"CALLDAYS:1.5:30", 2}, {"CALLDAYS:32767:30", 32767}, {"CALLDAYS:32767.4:30", 32767},
  };
  for (const auto& [argument, node] : taken) {
    auto args = CallerCriterion(argument, PurgeMode::kByDays);
    ASSERT_TRUE(args) << argument;
    EXPECT_EQ(node, args->nodeNumber) << argument;
  }
  for (const char* refused :
       {"CALLDAYS:-1:30", "CALLDAYS:-0.6:30", "CALLDAYS:32768:30", "CALLDAYS:99999:30",
        "CALLDAYS:32767.6:30", "CALLDAYS:70000000000:30"}) {
    EXPECT_FALSE(CallerCriterion(refused, PurgeMode::kByDays)) << refused;
    // The X lands on the value, making the name 30X, which is valid; the node is still what
    // refuses it.
    EXPECT_FALSE(CallerCriterion(std::string(refused) + "X", PurgeMode::kByName)) << refused;
  }
}

TEST(ArgumentFaultTest, SaysTheAllowedRange) {
  struct Case {
    const char* argument;
    LogEngine engine;
    PurgeMode mode;
    std::string fault;
  };
  // Each text is compared whole, so a change of wording in ArgumentFault has to be made here too.
  // The last two rows are accepted arguments, for which the text is empty.
  const Case cases[] = {
      {"TEXTDAYS:365", LogEngine::kDownloadList, PurgeMode::kByDays,
       "the number of days to keep must be from 1 to 363, not \"365\""},
      {"TEXTDAYS:3O", LogEngine::kDownloadList, PurgeMode::kByDays,
       "the number of days to keep must be from 1 to 363, not \"3O\""},
      {"TEXTDAYS:", LogEngine::kDownloadList, PurgeMode::kByDays,
       "the number of days to keep must be from 1 to 363, not \"\""},
      {"TEXTNAME:  ", LogEngine::kDownloadList, PurgeMode::kByName, "the name to purge is empty"},
      {"CALLDAYS:-1:30", LogEngine::kCallerLog, PurgeMode::kByDays,
       "the node number must be a whole number from 1 to 32767 (0 is node 1), not \"-1\""},
      {"CALLNAME:99999:JOHN", LogEngine::kCallerLog, PurgeMode::kByName,
       "the node number must be a whole number from 1 to 32767 (0 is node 1), not \"99999\""},
      {"CALLDAYS:2:0", LogEngine::kCallerLog, PurgeMode::kByDays,
       "the number of days to keep must be from 1 to 363, not \"0\""},
      {"CALLDAYS:30", LogEngine::kCallerLog, PurgeMode::kByDays,
       "the node field is missing: CALLDAYS:NODE:DAYS (CALLDAYS:1:30 for node 1)"},
      {"CALLNAME:JOHN DOE", LogEngine::kCallerLog, PurgeMode::kByName,
       "the node field is missing: CALLNAME:NODE:USER (CALLNAME:1:JOHN DOE for node 1)"},
      {"CALLDAYS:2:30", LogEngine::kCallerLog, PurgeMode::kByDays, ""},
      {"TEXTFILE:X.ZIP", LogEngine::kDownloadList, PurgeMode::kByFile, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fault, ArgumentFault(c.argument, c.engine, c.mode)) << c.argument;
  }
}

// The literals with \x81 and \x9A are split because the b and e that follow are hex digits and
// would be read into the escape. The two bytes are one letter in two cases in CP437, and must not
// match because the folding stops at z.
TEST(NameMatchesTest, WholeTrimmedAndFoldedAToZOnly) {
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
  // The length 7 keeps the two NULs in the text; built from a plain C string, as in the table, it
  // would end at SYSOP.
  EXPECT_TRUE(NameMatches(std::string("SYSOP\0\0", 7), "SYSOP"));
}

}  // namespace
}  // namespace lorvant
