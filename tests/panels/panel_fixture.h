#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "console/console_pc.h"
#include "pc/machine.h"
#include "pc/virtual_clock.h"
#include "support/frame_matchers.h"
#include "support/headless_display.h"
#include "support/recording_audio.h"
#include "support/recording_console.h"
#include "support/script_line.h"

using Command = ScriptLine::Bytes;

inline const Command kStatusUpdate = {0x00, 0x00, 0x00, 0x03, 0x10};
inline const Command kReadFlags = {0x00, 0x00, 0x00, 0x01, 0xFA};
inline Command ReadMeterCommand(uint8_t code) { return {code, 0x00, 0x00, 0x00, 0xF7}; }

// Frequencies in the record's steps of 0.625 Hz.
inline constexpr uint32_t kFrequency14195 = 0x015A8EC0, kFrequency7050 = 0x00AC1E80;

// One VFO record; bytes 0 and 10 to 15 hold filler that the panel must ignore.
inline std::vector<uint8_t> Record(uint32_t frequency_raw, uint8_t offset_hi, uint8_t offset_lo, uint8_t mode,
                                   uint8_t filter, uint8_t flags) {
  return {0xA5,
          static_cast<uint8_t>(frequency_raw >> 24),
          static_cast<uint8_t>(frequency_raw >> 16),
          static_cast<uint8_t>(frequency_raw >> 8),
          static_cast<uint8_t>(frequency_raw),
          offset_hi, offset_lo, mode, filter, flags,
          0x5A, 0xFF, 0x00, 0x81, 0x7E, 0xC3};
}

// The console's PC with a radio that answers from the canned values below on COM1, opened at
// the console's line setting, and the graphics screen started.
struct PanelFixture : ::testing::Test {
  pc::VirtualClock clock;
  RecordingConsole text;
  RecordingAudio audio{clock};
  console::ConsolePc pc{{clock, text, audio, [](pc::Machine&, screen::Keyboard&) {
                           return std::make_unique<HeadlessDisplay>();
                         }}};
  ScriptLine& radio = static_cast<ScriptLine&>(pc.install_line(0, std::make_unique<ScriptLine>(clock)));
  screen::Graphics& graphics = pc.graphics;
  state::Globals& g = pc.g;
  panels::PanelServices s = pc.s.panels();

  // What the radio answers.
  std::vector<uint8_t> status = StatusOf(Record(kFrequency14195, 0, 0, 1, 0, 0), Record(kFrequency7050, 0, 0, 0, 0, 0));
  std::array<uint8_t, 256> meter{};  // by meter code
  std::vector<uint8_t> flags = std::vector<uint8_t>(6, 0);
  // Replies to these commands are cut to this many bytes (0: the radio stays silent).
  std::map<Command, size_t> reply_limit;

  void SetUp() override {
    radio.answer = [this](const Command& c) { return Answer(c); };
    pc.driver.SerialInit();
    pc.driver.SerialOpen(0, 6, 4, 3, 1);
    graphics.init_graph(graphics.register_driver("SVGA256"), 3, "c:\\");
    graphics.set_color(15);
  }

  static std::vector<uint8_t> StatusOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> both;
    for (const auto* record : {&a, &b}) {
      for (uint8_t byte : *record) both.push_back(byte);
    }
    return both;
  }
  void SetStatus(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { status = StatusOf(a, b); }

  std::vector<uint8_t> Answer(const Command& c) const {
    std::vector<uint8_t> reply;
    if (c == kStatusUpdate) reply = status;
    else if (c == kReadFlags) reply = flags;
    else if (c[4] == 0xF7) reply = {meter[c[0]], meter[c[0]], meter[c[0]], meter[c[0]], 0xF7};
    if (const auto limit = reply_limit.find(c); limit != reply_limit.end() && limit->second < reply.size()) {
      reply.resize(limit->second);
    }
    return reply;
  }

  const screen::Framebuffer& frame() const { return graphics.frame(); }
};
