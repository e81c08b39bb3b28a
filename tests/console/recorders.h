#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/event_source.h"
#include "pc/serial_line.h"
#include "screen/speaker.h"
#include "screen/text_console.h"

// Test doubles for the program's surroundings: the text screen, the speaker, the operator's
// keys and a tap on the serial line.

// An 80 x 25 text screen that keeps what was written where.
class RecordingText final : public screen::TextConsole {
 public:
  RecordingText() {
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

  std::vector<std::string> lines;  // every line written, in order
  int clears = 0;

 private:
  std::array<std::string, 25> rows_;
  int column_ = 1, row_ = 1;
};

struct Tone {
  uint32_t hz;
  uint64_t on_us, off_us;
  uint64_t length_ms() const { return (off_us - on_us) / 1000; }
};

// Records each tone with its times on the clock; on_tone runs as a tone starts, so a test can
// look at the screen while it sounds.
class ToneRecorder final : public screen::AudioOut {
 public:
  explicit ToneRecorder(const pc::Clock& clock) : clock_(clock) {}
  void tone_on(uint32_t hz) override {
    tones.push_back({hz, clock_.now_us(), pc::kNever});
    if (on_tone) on_tone();
  }
  void tone_off() override {
    if (!tones.empty() && tones.back().off_us == pc::kNever) tones.back().off_us = clock_.now_us();
  }

  std::vector<Tone> tones;
  std::function<void()> on_tone;

 private:
  const pc::Clock& clock_;
};

struct WireByte {
  uint8_t byte;
  uint64_t at_us;
  bool sent;  // from the UART to the line; else from the line to the UART
};

// Passes everything through to the real line and records the bytes both ways.
class TapLine final : public pc::SerialLine {
 public:
  TapLine(const pc::Clock& clock, pc::SerialLine& inner) : clock_(clock), inner_(inner) {}

  void open(const pc::LineSettings& s, bool dtr, bool rts) override { inner_.open(s, dtr, rts); }
  void close() override { inner_.close(); }
  bool is_open() const override { return inner_.is_open(); }
  void configure(const pc::LineSettings& s) override { inner_.configure(s); }
  void set_modem_lines(bool dtr, bool rts) override { inner_.set_modem_lines(dtr, rts); }
  void transmit(uint8_t byte) override {
    sent.push_back({byte, clock_.now_us(), true});
    both.push_back(sent.back());
    inner_.transmit(byte);
  }
  std::optional<uint8_t> receive() override {
    const std::optional<uint8_t> b = inner_.receive();
    if (b) {
      received.push_back({*b, clock_.now_us(), false});
      both.push_back(received.back());
    }
    return b;
  }
  void poll() override { inner_.poll(); }
  uint64_t next_event_us() const override { return inner_.next_event_us(); }

  std::vector<WireByte> sent, received;
  std::vector<WireByte> both;  // in the order they crossed

 private:
  const pc::Clock& clock_;
  pc::SerialLine& inner_;
};

// Runs each action at its moment of the virtual clock, at the machine's next waiting point:
// a look at the screen in the middle of an entry, or the window being closed.
class Probe final : public pc::EventSource {
 public:
  explicit Probe(const pc::Clock& clock) : clock_(clock) {}
  void at(uint64_t at_us, std::function<void()> action) {
    auto it = actions_.begin();
    while (it != actions_.end() && it->first <= at_us) ++it;
    actions_.insert(it, {at_us, std::move(action)});
  }
  void poll() override {
    while (!actions_.empty() && actions_.front().first <= clock_.now_us()) {
      const std::function<void()> action = std::move(actions_.front().second);
      actions_.erase(actions_.begin());
      action();
    }
  }
  uint64_t next_event_us() const override { return actions_.empty() ? pc::kNever : actions_.front().first; }

 private:
  const pc::Clock& clock_;
  std::vector<std::pair<uint64_t, std::function<void()>>> actions_;
};
