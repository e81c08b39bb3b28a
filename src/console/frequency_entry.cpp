#include "console/frequency_entry.h"

#include <array>
#include <string>
#include <string_view>

#include "cat/commands.h"
#include "console/tones.h"
#include "panels/vfo_panel.h"
#include "screen/colours.h"
#include "screen/overdraw.h"

namespace console {

namespace {

// The two entries differ only in these values.
struct FrequencyEntry {
  int y;  // the VFO's frequency row, beside which prompt and digits go
  std::string_view prompt;
  cat::Vfo vfo;
  void (*panel)(state::Globals&, panels::PanelServices);
};

constexpr FrequencyEntry kVfoAEntry{70, "Set VFO-A ?", cat::Vfo::A, panels::ShowVfoAData};
constexpr FrequencyEntry kVfoBEntry{190, "Set VFO-B ?", cat::Vfo::B, panels::ShowVfoBData};

constexpr int kPromptX = 5, kLineEraseBlocks = 19;
// The digit field starts on the prompt's "?", which the first attempt wipes.
constexpr int kDigitFieldX = 85, kDigitFieldBlocks = 6;

// Reads five digits into d[1..5]; a key that is not a digit sounds the warning and starts the
// attempt again.
void ReadDigits(state::Globals& g, Services& s, const FrequencyEntry& e, std::array<char, 6>& d) {
  for (;;) {
    s.keyboard.FlushKeyboard();
    screen::erase_field(s.graphics, kDigitFieldX, e.y, kDigitFieldBlocks, screen::kYellow);
    int i = 1;
    for (; i <= 5; ++i) {
      const uint8_t key = s.keyboard.read_key();
      if (!g.DigitKeys[key]) break;
      d[static_cast<size_t>(i)] = static_cast<char>(key);
      s.graphics.out_text_xy(kDigitFieldX + 8 * i, e.y, std::string(1, static_cast<char>(key)));
    }
    if (i > 5) return;
    s.speaker.tone(kWrongKeyHz, kWrongKeyMs);
  }
}

void EnterFrequency(state::Globals& g, Services& s, const FrequencyEntry& e) {
  s.graphics.set_color(screen::kYellow);
  s.graphics.out_text_xy(kPromptX, e.y, e.prompt);
  std::array<char, 6> d{};
  ReadDigits(g, s, e, d);
  // The five digits are kHz: d1 d2 d3 d4 d5 000 Hz, in 10 Hz units.
  uint32_t tens_of_hz = 0;
  for (size_t i = 1; i <= 5; ++i) tens_of_hz = tens_of_hz * 10 + static_cast<uint32_t>(d[i] - '0');
  g.CommandPart = mp::link::ByteString(cat::frequency_parameters(tens_of_hz * 100));
  mp::link::ByteString command = g.CommandPart;
  command.append(cat::frequency_opcode(e.vfo));
  s.cat.SendCatCommand(command);
  screen::erase_field(s.graphics, kPromptX, e.y, kLineEraseBlocks);
  e.panel(g, s.panels());
}

}  // namespace

void EnterVfoAFrequency(state::Globals& g, Services& s) {
  EnterFrequency(g, s, kVfoAEntry);
}
void EnterVfoBFrequency(state::Globals& g, Services& s) {
  EnterFrequency(g, s, kVfoBEntry);
}

}  // namespace console
