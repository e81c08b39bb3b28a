#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "screen/text_console.h"

// An 80 x 25 text screen that keeps what was written where, and every line in order.
class RecordingConsole final : public screen::TextConsole {
 public:
  RecordingConsole() {
    for (auto& row : rows_) row.assign(80, ' ');
  }
  void clear() override {
    for (auto& row : rows_) row.assign(80, ' ');
    column_ = row_ = 1;
    ++clears;
  }
  void place_cursor(int column, int row) override { column_ = column, row_ = row; }
  void write_line(std::string_view text) override {
    lines.emplace_back(text);
    if (row_ >= 1 && row_ <= 25) {
      std::string& row = rows_[static_cast<size_t>(row_ - 1)];
      for (size_t i = 0; i < text.size() && column_ - 1 + static_cast<int>(i) < 80; ++i) {
        row[static_cast<size_t>(column_ - 1) + i] = text[i];
      }
    }
    column_ = 1;
    ++row_;
  }
  // Row counted from 1, trailing blanks dropped.
  std::string row(int r) const {
    std::string s = rows_[static_cast<size_t>(r - 1)];
    return s.erase(s.find_last_not_of(' ') + 1);
  }

  std::vector<std::string> lines;  // every line written, in order; a clear keeps them
  int clears = 0;

 private:
  std::array<std::string, 25> rows_;
  int column_ = 1, row_ = 1;
};
