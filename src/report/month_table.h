// The picture of a log's age at the end of a dry run: one row per month, oldest first, with
// the month's kept and purged entries as a bar (kept, then purged) scaled so that the
// busiest month fills the room, and the two counts. Where the months outnumber the rows, the
// oldest ones share the first row ("Older").
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "purge/program_context.h"

namespace lorvant {

inline constexpr char kKeptBar = '\xDB';    // full block
inline constexpr char kPurgedBar = '\xB1';  // medium shade

// One row: its label ("Nov 2026", "Older"), the two bars and the two counts, in columns.
struct MonthRow {
  std::string label;
  std::string keptBar, purgedBar;  // CP437 cells
  uint64_t kept = 0, purged = 0;
};

struct MonthTable {
  int labelWidth = 0;  // columns of the label and of each count, blanks around included
  int barWidth = 0;
  int countWidth = 0;
  std::vector<MonthRow> rows;
};

// The table for a panel width columns wide with at most maxRows month rows.
MonthTable BuildMonthTable(const std::map<int64_t, MonthCount>& months, int width,
                           std::size_t maxRows);

// "Nov 2026" for the key year * 12 + month - 1.
std::string MonthLabel(int64_t key);

// A row as text: the label, the bars padded to the bar width, the counts right-aligned.
std::string MonthRowText(const MonthTable& table, const MonthRow& row);

// The heading over the rows: "Month", the two bars' meaning, "kept" and "purged" over the
// counts.
std::string MonthHeadingText(const MonthTable& table);

}  // namespace lorvant
