#pragma once
#include <array>
#include <string_view>

#include "link/notices.h"
#include "screen/colours.h"

// Where the main program draws, and what: the fixed frame, the legend, the menu, its fields
// and the port question.
namespace console {

struct FrameShape {
  enum class Kind { Line, Rectangle };
  Kind kind;
  int x1, y1, x2, y2;
};

// Drawn once, in colour 15, in this order.
inline constexpr std::array<FrameShape, 6> FrameTable = {{
    {FrameShape::Kind::Line, 0, 50, 799, 50},
    {FrameShape::Kind::Line, 0, 300, 799, 300},
    {FrameShape::Kind::Line, 250, 50, 250, 599},
    {FrameShape::Kind::Line, 0, 550, 799, 550},
    {FrameShape::Kind::Line, 0, 245, 799, 245},
    {FrameShape::Kind::Rectangle, 0, 0, 799, 599},
}};

struct PlacedText {
  int colour;
  int x, y;
  std::string_view text;
};

// The colour legend of the status flags panel, in the bottom strip.
inline constexpr std::array<PlacedText, 2> LegendTable = {{
    {screen::kYellow, 260, 570, "ON"},
    {screen::kCyan, 320, 570, "OFF"},
}};

inline constexpr int kMenuColour = screen::kWheelBlue;

// DrawMenu before the ten menu items, in drawing order.
inline constexpr std::array<PlacedText, 4> MenuHeadTable = {{
    {screen::kYellow, 30, 20,
     " FT1000MP   C O M M U N I C A T I O N   B Y   Z E B R I K  &  Q U A N T O R I X   W E P L O"},
    {screen::kGreen, 0, 30,
     "===================================================================================================="},
    {screen::kWhite, 5, 570, "<Q>uit"},
    {screen::kWhite, 100, 270, "<A-B> set VFO A/B"},
}};

// The scan field, left in the menu band; ten blocks cover the longer of its two texts.
inline constexpr int kScanX = 5, kScanY = 270, kScanEraseBlocks = 10;

// The invalid-key warning clears the right half of the menu band, frame lines untouched.
inline constexpr int kBandX1 = 251, kBandY1 = 248, kBandX2 = 798, kBandY2 = 299;
inline constexpr int kWarningX = 252, kWarningY = 270, kWarningColour = screen::kRed;

// Link notices, in the free part of the bottom strip up to the right border.
inline constexpr int kNoticeX = 400, kNoticeY = 570, kNoticeColour = screen::kRed;
inline constexpr int kNoticeChars = static_cast<int>(mp::link::Notices::kWidth);

// The port question on the text screen; the port list goes below it.
inline constexpr std::string_view kPortQuestion = "           WHICH COMMUNICATION PORT (1-2-3-4-5-6) ?";
inline constexpr int kPortQuestionColumn = 10, kPortQuestionRow = 10, kPortListRow = 12;

}  // namespace console
