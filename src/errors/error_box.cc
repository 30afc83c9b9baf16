#include "errors/error_box.h"

#include <string>
#include <utility>
#include <vector>

#include "errors/error_texts.h"
#include "screen/screen.h"
#include "screen/word_wrap.h"

namespace lorvant {
namespace {

constexpr int kBoxRow = 10;
constexpr int kBoxCol = 10;
constexpr int kInnerWidth = 58;
// From column 12 to the column before the frame.
constexpr std::size_t kTextWidth = kInnerWidth - 1;

std::string Repeat(const char* piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// One row of the box, appended piece by piece: GCC 12 at -O3 sees a false overlap
// (-Wrestrict) when a literal is put in front of a temporary string ("\xB3" + std::string()).
std::string BoxRow(const char* left, const std::string& middle, const char* right) {
  std::string row = left;
  row += middle;
  row += right;
  return row;
}

bool HasWordLongerThan(std::string_view text, std::size_t width) {
  std::size_t run = 0;
  for (char c : text) {
    run = c == ' ' ? 0 : run + 1;
    if (run > width) return true;
  }
  return false;
}

// Where the texts stand in the box: line 1 on row 12, the cause on row 13 (and 14) and line 2
// on row 15 while they fit there; a longer text is broken at words and the box's six rows are
// filled from row 12 (or 11) in that order, no text running past the frame. A cause that still does
// not fit is cut to one row keeping its end, where the file's name and the reason stand.
std::vector<std::pair<int, std::string>> BoxLines(const ErrorState& err) {
  std::vector<std::string> first = BreakAtWords(err.ErrorText[0], kTextWidth);
  std::vector<std::string> cause = BreakAtWords(err.ErrorCause, kTextWidth);
  // A name longer than the row (a deep path) is not cut into pieces: its end is kept.
  if (HasWordLongerThan(err.ErrorCause, kTextWidth)) {
    cause = {KeepTheEnd(err.ErrorCause, kTextWidth)};
  }
  std::vector<std::string> second = BreakAtWords(err.ErrorText[1], kTextWidth);
  std::vector<std::pair<int, std::string>> lines;
  // A cause of two rows still fits between them.
  if (first.size() <= 1 && cause.size() <= 2 && second.size() <= 1) {
    if (!first.empty()) lines.emplace_back(12, first.front());
    for (std::size_t i = 0; i < cause.size(); ++i) lines.emplace_back(13 + i, cause[i]);
    if (!second.empty()) lines.emplace_back(15, second.front());
    return lines;
  }
  constexpr std::size_t kRows = 6;
  if (first.size() > kRows - 1) first.resize(kRows - 1);
  if (second.size() > kRows - 1 - first.size()) second.resize(kRows - 1 - first.size());
  if (cause.size() > kRows - first.size() - second.size()) {
    cause = {KeepTheEnd(err.ErrorCause, kTextWidth)};
  }
  // From row 12 as ever where five rows are enough, else from the first.
  int row = first.size() + cause.size() + second.size() < kRows ? 12 : 11;
  for (const auto* part : {&first, &cause, &second}) {
    for (const std::string& text : *part) lines.emplace_back(row++, text);
  }
  return lines;
}

}  // namespace

void ErrorBox(Screen& screen) {
  Grid& grid = screen.grid;
  grid.Color(kRed, kLightGray);
  grid.Locate(kBoxRow, kBoxCol);
  grid.Print(BoxRow("\xDA", Repeat("\xC4", 24) + " Error! " + Repeat("\xC4", 26), "\xBF"), false);
  for (int row = kBoxRow + 1; row <= kBoxRow + 6; ++row) {
    grid.Locate(row, kBoxCol);
    grid.Print(BoxRow("\xB3", std::string(kInnerWidth, ' '), "\xB3"), false);
  }
  grid.Locate(kBoxRow + 7, kBoxCol);
  grid.Print(BoxRow("\xC0", Repeat("\xC4", kInnerWidth), "\xD9"), false);
}

void ShowErrorText(ProgramContext& ctx) {
  ErrorBox(*ctx.screen);
  Grid& grid = ctx.screen->grid;
  grid.Color(kBlack, kLightGray);
  for (const auto& [row, text] : BoxLines(ctx.err)) {
    grid.Locate(row, 12);
    grid.Print(text, false);
  }
  ctx.screen->Notice("Error! " + ctx.err.ErrorText[0]);
  if (!ctx.err.ErrorCause.empty()) ctx.screen->Notice("Error! " + ctx.err.ErrorCause);
  if (!ctx.err.ErrorText[1].empty()) ctx.screen->Notice("Error! " + ctx.err.ErrorText[1]);
}

}  // namespace lorvant
