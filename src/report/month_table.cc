/*
 * Turns counts per month into rows of bars and numbers and formats them as fixed-width text.
 * Building merges the oldest months first, then takes the column widths and the bar scale from the
 * merged rows. The heading and row functions pad to the widths stored in the table, so a row must
 * be formatted with the table it was built in.
 */
#include "report/month_table.h"

#include <algorithm>

namespace lorvant {
namespace {

constexpr int kLabelWidth = 10;  // " Nov 2026 "
constexpr int kMinCountWidth = 7;
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int Digits(uint64_t n) { return static_cast<int>(std::to_string(n).size()); }

// count of max in cells cells, rounded to the nearest; a count above 0 has at least one.
int Cells(uint64_t count, uint64_t max, int cells) {
  if (count == 0 || max == 0) return 0;
  // Doubling both sides and adding max rounds to the nearest in integers: 20 of 40 in 44 cells is
  // (1760 + 40) / 80 = 22.
  const uint64_t scaled = (count * 2 * static_cast<uint64_t>(cells) + max) / (2 * max);
  return std::max(1, static_cast<int>(scaled));
}

std::string RightAligned(uint64_t n, int width) {
  std::string text = std::to_string(n);
  return std::string(static_cast<std::size_t>(std::max(0, width - Digits(n))), ' ') + text;
}

}  // namespace

std::string MonthLabel(int64_t key) {
  // Rounds down for negative keys too, so month stays within 0 to 11: key -1 gives year -1 and
  // month 11.
  const int64_t year = key >= 0 ? key / 12 : (key - 11) / 12;
  const int64_t month = key - year * 12;
  return std::string(kMonthNames[month]) + " " + std::to_string(year);
}

MonthTable BuildMonthTable(const std::map<int64_t, MonthCount>& months, int width,
                           std::size_t maxRows) {
  MonthTable table;
  std::vector<MonthRow> rows;
  // One row goes to the merged months, hence the + 1: 13 months in 4 rows merge 10 and leave 3
  // rows of their own.
  const std::size_t merged = months.size() > maxRows ? months.size() - maxRows + 1 : 0;
  std::size_t index = 0;
  for (const auto& [key, count] : months) {
    // The first month finds rows empty and opens the row the other merged ones add to; index
    // counts it all the same.
    if (index++ < merged && !rows.empty()) {
      rows.back().kept += count.kept;
      rows.back().purged += count.purged;
      continue;
    }
    rows.push_back(MonthRow{merged != 0 && rows.empty() ? "Older" : MonthLabel(key), "", "",
                            count.kept, count.purged});
  }
  uint64_t busiest = 0, largest = 0;
  for (const MonthRow& row : rows) {
    busiest = std::max(busiest, row.kept + row.purged);
    largest = std::max({largest, row.kept, row.purged});
  }
  table.labelWidth = kLabelWidth;
  table.countWidth = std::max(kMinCountWidth, Digits(largest)) + 1;
  // At width 71 with counts up to 7 digits this is 71 - 10 - 16 - 1 = 44; the last 1 is the blank
  // that ends each row.
  table.barWidth = std::max(1, width - kLabelWidth - 2 * table.countWidth - 1);
  for (MonthRow& row : rows) {
    int keptCells = Cells(row.kept, busiest, table.barWidth);
    // A month with purged entries shows at least one purged cell.
    if (row.purged != 0 && keptCells >= table.barWidth) keptCells = table.barWidth - 1;
    // Where kept and the total round to the same number of cells, the added 1 still leaves a cell
    // for the purged entries.
    const int allCells =
        std::min(table.barWidth, std::max(keptCells + (row.purged ? 1 : 0),
                                          Cells(row.kept + row.purged, busiest, table.barWidth)));
    row.keptBar.assign(static_cast<std::size_t>(keptCells), kKeptBar);
    row.purgedBar.assign(static_cast<std::size_t>(std::max(0, allCells - keptCells)), kPurgedBar);
  }
  table.rows = std::move(rows);
  return table;
}

std::string MonthHeadingText(const MonthTable& table) {
  std::string text = " Month";
  text.resize(static_cast<std::size_t>(table.labelWidth), ' ');
  // The explicit string makes + join text; a char plus a literal would move a pointer instead.
  std::string legend = std::string(1, kKeptBar) + " kept  " + kPurgedBar + " purged";
  legend.resize(static_cast<std::size_t>(table.barWidth), ' ');
  auto right = [&](const std::string& word) {
    return std::string(static_cast<std::size_t>(
                           std::max(0, table.countWidth - static_cast<int>(word.size()))),
                       ' ') +
           word;
  };
  return text + legend + right("kept") + right("purged") + " ";
}

std::string MonthRowText(const MonthTable& table, const MonthRow& row) {
  std::string text = " " + row.label;
  text.resize(static_cast<std::size_t>(table.labelWidth), ' ');
  std::string bars = row.keptBar + row.purgedBar;
  bars.resize(static_cast<std::size_t>(table.barWidth), ' ');
  return text + bars + RightAligned(row.kept, table.countWidth) +
         RightAligned(row.purged, table.countWidth) + " ";
}

}  // namespace lorvant
