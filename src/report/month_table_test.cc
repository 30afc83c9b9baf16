/*
 * Builds small month tables for a panel 71 columns wide and checks their labels, bars and column
 * widths. Expected bars are given as exact cell numbers, so a change to the widths or the rounding
 * shows up here.
 */
#include "report/month_table.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvant {
namespace {

int64_t Key(int year, int month) { return int64_t{year} * 12 + month - 1; }

TEST(MonthTableTest, RowsRunOldestFirstWithBarsScaledToTheBusiestMonth) {
  // The list is not in date order; the map sorts it by key, and that is what puts October first.
  const std::map<int64_t, MonthCount> months = {
      {Key(2026, 12), {40, 0}}, {Key(2026, 10), {0, 20}}, {Key(2026, 11), {10, 30}}};
  const MonthTable table = BuildMonthTable(months, 71, 12);
  EXPECT_EQ(table.barWidth, 44);  // 71 columns less the label and the two counts
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0].label, "Oct 2026");
  EXPECT_EQ(table.rows[1].label, "Nov 2026");
  EXPECT_EQ(table.rows[2].label, "Dec 2026");
  // 40 entries fill the 44 cells; 20 take half of them; 10 kept and 30 purged all of them.
  EXPECT_EQ(table.rows[0].keptBar, "");
  EXPECT_EQ(table.rows[0].purgedBar, std::string(22, kPurgedBar));
  EXPECT_EQ(table.rows[1].keptBar, std::string(11, kKeptBar));
  EXPECT_EQ(table.rows[1].purgedBar, std::string(33, kPurgedBar));
  EXPECT_EQ(table.rows[2].keptBar, std::string(44, kKeptBar));
  EXPECT_EQ(table.rows[2].purgedBar, "");
  const std::string row = MonthRowText(table, table.rows[1]);
  EXPECT_EQ(row.size(), 71u);
  EXPECT_EQ(row, " Nov 2026 " + std::string(11, kKeptBar) + std::string(33, kPurgedBar) +
                     "      10      30 ");
  EXPECT_EQ(MonthHeadingText(table).size(), 71u);
}

TEST(MonthTableTest, AFewEntriesBesideManyStillShowACell) {
  const std::map<int64_t, MonthCount> months = {{Key(2026, 1), {100000, 1}},
                                                {Key(2026, 2), {0, 1}}};
  const MonthTable table = BuildMonthTable(months, 71, 12);
  // 100000 of 100001 rounds to all 44 cells, so one is taken back for the single purged entry.
  // February's lone entry rounds to 0 cells and is raised to 1.
  EXPECT_EQ(table.rows[0].keptBar.size() + table.rows[0].purgedBar.size(), 44u);
  EXPECT_EQ(table.rows[0].purgedBar.size(), 1u);
  EXPECT_EQ(table.rows[1].purgedBar.size(), 1u);
}

TEST(MonthTableTest, TheOldestMonthsShareTheFirstRowWhenTheyDoNotFit) {
  std::map<int64_t, MonthCount> months;
  // One purged entry a month makes the merged count equal the number of months merged: 13 - 4 + 1
  // = 10.
  for (int m = 1; m <= 12; ++m) months[Key(2025, m)] = {0, 1};
  months[Key(2026, 1)] = {5, 2};
  const MonthTable table = BuildMonthTable(months, 71, 4);
  ASSERT_EQ(table.rows.size(), 4u);
  EXPECT_EQ(table.rows[0].label, "Older");
  EXPECT_EQ(table.rows[0].purged, 10u);  // January to October 2025
  EXPECT_EQ(table.rows[1].label, "Nov 2025");
  EXPECT_EQ(table.rows[3].label, "Jan 2026");
  EXPECT_EQ(table.rows[3].kept, 5u);
}

TEST(MonthTableTest, CountsWiderThanSevenDigitsWidenTheirColumns) {
  const MonthTable table = BuildMonthTable({{Key(2026, 5), {123456789012, 0}}}, 71, 12);
  // 12 digits and a blank make 13; the bar gives way, from 44 cells to 34, and the row keeps its
  // 71 columns.
  EXPECT_EQ(table.countWidth, 13);
  EXPECT_EQ(MonthRowText(table, table.rows[0]).size(), 71u);
}

}  // namespace
}  // namespace lorvant
