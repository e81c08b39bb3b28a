#pragma once

namespace screen {

// The colour numbers the program draws with, in the driver's default palette.
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
// The first colour of the palette's colour wheels: the menu items' blue.
inline constexpr int kWheelBlue = 64;

}  // namespace screen
