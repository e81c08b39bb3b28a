#pragma once
#include <string_view>

namespace screen {

// The 80 x 25 text screen: used for the port question and the program's last words.
class TextConsole {
 public:
  virtual ~TextConsole() = default;
  virtual void clear() = 0;
  // Column and row counted from 1.
  virtual void place_cursor(int column, int row) = 0;
  // A text and a line end.
  virtual void write_line(std::string_view text) = 0;
};

}  // namespace screen
