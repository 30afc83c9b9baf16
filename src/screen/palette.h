// The sixteen colours of a colour text screen, by their usual names, for Grid::Color,
// Panels::PanelColor and the colours of a PanelSpec. The numbers are the attribute's colour
// bits (screen/grid.h); a background takes only the first eight. A foreground of 16 and above
// blinks: kBlink + colour.
#pragma once

namespace lorvant {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGray = 7;
inline constexpr int kDarkGray = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
inline constexpr int kBlink = 16;

}  // namespace lorvant
