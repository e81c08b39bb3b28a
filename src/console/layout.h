#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Where the main program draws, and what: the fixed frame, the menu and the key texts.
namespace console {

// Character 219, the full 8 x 8 block: a run of them in colour 0 erases a field.
inline std::string Blocks(int count) {
  return std::string(static_cast<size_t>(count), '\xDB');
}

struct FrameShape {
  enum class Kind { Line, Rectangle };
  Kind kind;
  int x1, y1, x2, y2;
};

// Drawn once, in colour 15, in this order.
inline constexpr std::array<FrameShape, 6> kFrame = {{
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
inline constexpr std::array<PlacedText, 2> kLegend = {{
    {14, 260, 570, "ON"},
    {3, 320, 570, "OFF"},
}};

inline constexpr int kMenuColour = 64;

// DrawMenu before the ten menu items, in drawing order.
inline constexpr std::array<PlacedText, 4> kMenuHead = {{
    {14, 30, 20,
     " FT1000MP   C O M M U N I C A T I O N   B Y   Z E B R I K  &  Q U A N T O R I X   W E P L O"},
    {2, 0, 30,
     "===================================================================================================="},
    {15, 5, 570, "<Q>uit"},
    {15, 100, 270, "<A-B> set VFO A/B"},
}};

// One message or contest-number function per digit key, in menu order (keys 1 to 9, then 0).
struct MessageFunction {
  char key;
  uint8_t code;  // the function code the radio is sent
  std::string_view menu_text;
  int x, y;
};

inline constexpr std::array<MessageFunction, 10> MessageFunctionTable = {{
    {'1', 4, "<1>  CQ/ID message", 252, 250},
    {'2', 5, "<2>  contest number", 252, 260},
    {'3', 7, "<3>  increment contest number", 252, 270},
    {'4', 6, "<4>  decrement contest number", 252, 280},
    {'5', 0, "<5>  message 0", 252, 290},
    {'6', 1, "<6>  message 1", 500, 250},
    {'7', 2, "<7>  message 2", 500, 260},
    {'8', 3, "<8>  message 3", 500, 270},
    {'9', 9, "<9>  write message into memory", 500, 280},
    {'0', 8, "<0>  message playback w/o Tx", 500, 290},
}};

// The scan field, left in the menu band; ten blocks cover the longer of its two texts.
inline constexpr int kScanX = 5, kScanY = 270, kScanEraseBlocks = 10;

// The invalid-key warning clears the right half of the menu band, frame lines untouched.
inline constexpr int kBandX1 = 251, kBandY1 = 248, kBandX2 = 798, kBandY2 = 299;
inline constexpr int kWarningX = 252, kWarningY = 270, kWarningColour = 4;

// Link notices, in the free part of the bottom strip up to the right border.
inline constexpr int kNoticeX = 400, kNoticeY = 570, kNoticeColour = 4, kNoticeChars = 49;

inline constexpr std::string_view kValidKeyChars = " 0123456789ABQSabqs";
inline constexpr std::string_view kDigitKeyChars = "0123456789";

// Tones: a wrong key, and the beep before every message command.
inline constexpr uint32_t kWrongKeyHz = 200, kWrongKeyMs = 10000;
inline constexpr uint32_t kMessageBeepHz = 1000, kMessageBeepMs = 100;

// The port question on the text screen; the port list goes below it.
inline constexpr std::string_view kPortQuestion = "           WHICH COMMUNICATION PORT (1-2-3-4-5-6) ?";
inline constexpr int kPortQuestionColumn = 10, kPortQuestionRow = 10, kPortListRow = 12;

}  // namespace console
