#include "errors/error_box.h"

#include "screen/screen.h"

namespace lorvant {
namespace {

constexpr int kBoxRow = 10;
constexpr int kBoxCol = 10;
constexpr int kInnerWidth = 58;

std::string Repeat(const char* piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace

void ErrorBox(ProgramContext& ctx) {
  Grid& grid = ctx.screen->grid;
  grid.Color(4, 7);
  grid.Locate(kBoxRow, kBoxCol);
  grid.Print("\xDA" + Repeat("\xC4", 24) + " Error! " + Repeat("\xC4", 26) + "\xBF", false);
  for (int row = kBoxRow + 1; row <= kBoxRow + 6; ++row) {
    grid.Locate(row, kBoxCol);
    grid.Print("\xB3" + std::string(kInnerWidth, ' ') + "\xB3", false);
  }
  grid.Locate(kBoxRow + 7, kBoxCol);
  grid.Print("\xC0" + Repeat("\xC4", kInnerWidth) + "\xD9", false);
}

void ShowErrorText(ProgramContext& ctx) {
  ErrorBox(ctx);
  Grid& grid = ctx.screen->grid;
  grid.Color(0, 7);
  grid.Locate(12, 12);
  grid.Print(ctx.err.ErrorText[0], false);
  grid.Locate(15, 12);
  grid.Print(ctx.err.ErrorText[1], false);
  ctx.screen->Report("Error! " + ctx.err.ErrorText[0]);
  if (!ctx.err.ErrorText[1].empty()) ctx.screen->Report("Error! " + ctx.err.ErrorText[1]);
}

}  // namespace lorvant
