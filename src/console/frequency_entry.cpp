#include "console/frequency_entry.h"

#include <array>
#include <string>
#include <string_view>

#include "console/layout.h"
#include "panels/vfo_panel.h"

namespace console {

namespace {

// The two entries differ only in these values.
struct FrequencyEntry {
  int y;  // the VFO's frequency row, beside which prompt and digits go
  std::string_view prompt;
  uint8_t opcode;
  void (*panel)(Globals&, const Services&);
};

constexpr FrequencyEntry kVfoAEntry{70, "Set VFO-A ?", 0x0A, panels::ShowVfoAData};
constexpr FrequencyEntry kVfoBEntry{190, "Set VFO-B ?", 0x8A, panels::ShowVfoBData};

constexpr int kPromptX = 5, kLineEraseBlocks = 19;
// The digit field starts on the prompt's "?", which the first attempt wipes.
constexpr int kDigitFieldX = 85, kDigitFieldBlocks = 6;

// Two decimal digits in one byte, the first in the high nibble.
uint8_t Packed(char high, char low) {
  return static_cast<uint8_t>((high - '0') << 4 | (low - '0'));
}

// Reads five digits into d[1..5]; a key that is not a digit sounds the warning and starts the
// attempt again.
void ReadDigits(Globals& g, const Services& s, const FrequencyEntry& e, std::array<char, 6>& d) {
  for (;;) {
    s.keyboard.FlushKeyboard();
    s.graphics.set_color(0);
    s.graphics.out_text_xy(kDigitFieldX, e.y, Blocks(kDigitFieldBlocks));
    s.graphics.set_color(14);
    int i = 1;
    for (; i <= 5; ++i) {
      const uint8_t key = s.keyboard.read_key();
      if (!g.DigitKeys[key]) break;
      d[static_cast<size_t>(i)] = static_cast<char>(key);
      s.graphics.out_text_xy(kDigitFieldX + 8 * i, e.y, std::string(1, static_cast<char>(key)));
    }
    if (i > 5) return;
    s.speaker.sound(kWrongKeyHz);
    s.speaker.delay(kWrongKeyMs);
    s.speaker.nosound();
  }
}

void EnterFrequency(Globals& g, const Services& s, const FrequencyEntry& e) {
  s.graphics.set_color(14);
  s.graphics.out_text_xy(kPromptX, e.y, e.prompt);
  std::array<char, 6> d{};
  ReadDigits(g, s, e, d);
  // In 10 Hz steps, least significant byte first: 0 d1 | d2 d3 | d4 d5 | 0 0.
  g.CommandPart = mp::link::ByteString{0x00, Packed(d[4], d[5]), Packed(d[2], d[3]), Packed('0', d[1])};
  mp::link::ByteString command = g.CommandPart;
  command.append(e.opcode);
  s.cat.SendCatCommand(command);
  s.graphics.set_color(0);
  s.graphics.out_text_xy(kPromptX, e.y, Blocks(kLineEraseBlocks));
  s.graphics.set_color(15);
  e.panel(g, s);
}

}  // namespace

void EnterVfoAFrequency(Globals& g, const Services& s) {
  EnterFrequency(g, s, kVfoAEntry);
}
void EnterVfoBFrequency(Globals& g, const Services& s) {
  EnterFrequency(g, s, kVfoBEntry);
}

}  // namespace console
