#include "errors/error_box.h"

#include "errors/error_texts.h"
#include "screen/screen.h"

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

}  // namespace

void ErrorBox(ProgramContext& ctx) {
  Grid& grid = ctx.screen->grid;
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
  ErrorBox(ctx);
  Grid& grid = ctx.screen->grid;
  grid.Color(kBlack, kLightGray);
  grid.Locate(12, 12);
  grid.Print(ctx.err.ErrorText[0], false);
  grid.Locate(15, 12);
  grid.Print(ctx.err.ErrorText[1], false);
  // The host's cause under the message, cut to the box so that its end stays readable.
  grid.Locate(13, 12);
  grid.Print(KeepTheEnd(ctx.err.ErrorCause, kTextWidth), false);
  ctx.screen->Notice("Error! " + ctx.err.ErrorText[0]);
  if (!ctx.err.ErrorCause.empty()) ctx.screen->Notice("Error! " + ctx.err.ErrorCause);
  if (!ctx.err.ErrorText[1].empty()) ctx.screen->Notice("Error! " + ctx.err.ErrorText[1]);
}

}  // namespace lorvant
