#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "screen/text_console.h"

namespace screen {

// Keeps what the program wrote on the text screen: the lines, and every call in order.
class RecordingConsole final : public TextConsole {
 public:
  void clear() override {
    lines.clear();
    calls.push_back("clear");
  }
  void place_cursor(int column, int row) override {
    calls.push_back("cursor " + std::to_string(column) + "," + std::to_string(row));
  }
  void write_line(std::string_view text) override {
    lines.emplace_back(text);
    calls.push_back("line " + std::string(text));
  }

  std::vector<std::string> lines;
  std::vector<std::string> calls;
};

}  // namespace screen
