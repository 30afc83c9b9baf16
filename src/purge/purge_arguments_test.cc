#include "purge/purge_arguments.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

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
    EXPECT_FALSE(CallerCriterion(rejected, PurgeMode::kByName)) << rejected;
  }
  EXPECT_EQ(3, CallerCriterion("CALLDAYS: 3 :30", PurgeMode::kByDays)->nodeNumber);

  auto name = CallerCriterion("CALLNAME:1: john doe ", PurgeMode::kByName);
  ASSERT_TRUE(name);
  EXPECT_EQ("JOHN DOE", name->criterion.name);
  EXPECT_EQ(PurgeMode::kByName, name->criterion.purgeMode);
  EXPECT_FALSE(CallerCriterion("CALLNAME:1:", PurgeMode::kByName));
  EXPECT_FALSE(CallerCriterion("CALLNAME:JOHN DOE", PurgeMode::kByName));
}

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
  EXPECT_TRUE(NameMatches(std::string("SYSOP\0\0", 7), "SYSOP"));
}

}  // namespace
}  // namespace lorvant
