#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// What the keys of the main loop do.
namespace console {

inline constexpr std::string_view kValidKeyChars = " 0123456789ABQSabqs";
inline constexpr std::string_view kDigitKeyChars = "0123456789";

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

}  // namespace console
