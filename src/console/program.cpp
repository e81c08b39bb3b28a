/*
 * Runs the console's main program. StartUp asks for the port, opens the link and draws the fixed
 * screen; MainLoopPass then goes round four panels with a key check before each. HandleKeys is
 * where keys act, and while ScanEnabled is 0 it does not return, which holds the panels still. Key
 * commands are looked up in two tables, letters first, then the digits of the message functions.
 */
#include "console/program.h"

#include <string>

#include "cat/commands.h"
#include "console/frequency_entry.h"
#include "console/keys.h"
#include "console/layout.h"
#include "console/notice.h"
#include "console/tones.h"
#include "panels/flags_panel.h"
#include "panels/meter_panel.h"
#include "panels/vfo_panel.h"
#include "screen/colours.h"
#include "screen/overdraw.h"

namespace console {

namespace {

// Keeps port lines inside the 80 columns of the text screen.
constexpr size_t kPortLineChars = 80 - kPortQuestionColumn + 1;

// When scanning is off the key check repeats; between two passes with no key it waits for the
// next host event (a key, a byte, the window) rather than spinning. The limit only bounds the
// wait, nothing happens at it.
constexpr uint64_t kIdleWaitUs = 1'000'000;

state::CharSet MakeCharSet(std::string_view chars) {
  state::CharSet set;
  for (char c : chars) set.set(static_cast<uint8_t>(c));
  return set;
}

void ToggleScan(state::Globals& g, Services&) {
  // Flips between 0 and 1; HandleKeys compares with 1, so other values would count as off.
  g.ScanEnabled ^= 1;
}

struct KeyCommand {
  char key;  // upper case; its lower case does the same
  void (*run)(state::Globals&, Services&);
};

constexpr KeyCommand KeyCommandTable[] = {
    {'A', EnterVfoAFrequency},
    {'B', EnterVfoBFrequency},
    {'Q', QuitProgram},
    {'S', ToggleScan},
};

void RunKeyCommand(state::Globals& g, Services& s, uint8_t key) {
  for (const KeyCommand& command : KeyCommandTable) {
    // 'S' - 'A' + 'a' is 's', so one row serves both cases. The return ends the search at the
    // first match.
    if (key == command.key || key == command.key - 'A' + 'a') return command.run(g, s);
  }
  for (const MessageFunction& function : MessageFunctionTable) {
    if (key == function.key) return SendMessageCommand(g, s, function.code);
  }
}

void ClearMenuBand(Services& s) {
  s.graphics.set_fill_style(screen::FillPattern::Empty, screen::kBlack);
  s.graphics.bar(kBandX1, kBandY1, kBandX2, kBandY2);
}

void InvalidKeyWarning(state::Globals& g, Services& s) {
  ClearMenuBand(s);
  s.graphics.set_color(kWarningColour);
  s.graphics.out_text_xy(kWarningX, kWarningY, "invalid key");
  s.graphics.set_color(screen::kWhite);
  s.speaker.tone(kWrongKeyHz, kWrongKeyMs);
  // The warning stays until the tone call returns. The band also held menu items, so the menu is
  // drawn again.
  ClearMenuBand(s);
  DrawMenu(g, s);
}

void DrawFrame(Services& s) {
  for (const FrameShape& shape : FrameTable) {
    if (shape.kind == FrameShape::Kind::Line) {
      s.graphics.line(shape.x1, shape.y1, shape.x2, shape.y2);
    } else {
      s.graphics.rectangle(shape.x1, shape.y1, shape.x2, shape.y2);
    }
  }
}

void DrawPlaced(Services& s, const PlacedText& t) {
  s.graphics.set_color(t.colour);
  s.graphics.out_text_xy(t.x, t.y, t.text);
}

}  // namespace

void AskComPort(state::Globals& g, Services& s, const ComPortMap& ports) {
  for (;;) {
    s.text.place_cursor(kPortQuestionColumn, kPortQuestionRow);
    s.text.write_line(kPortQuestion);
    for (int i = 0; i < pc::kComPorts; ++i) {
      std::string line = std::to_string(i + 1) + "  " + ports[static_cast<size_t>(i)].describe();
      // The limit is 80 - 10 + 1 = 71 characters; a longer line keeps its first 68 and ends in
      // three dots.
      if (line.size() > kPortLineChars) line = line.substr(0, kPortLineChars - 3) + "...";
      s.text.place_cursor(kPortQuestionColumn, kPortListRow + i);
      s.text.write_line(line);
    }
    const uint8_t key = s.keyboard.read_key();
    if (key >= '1' && key <= '6') {
      g.ComPortIndex = static_cast<uint8_t>(key - '1');
      return;
    }
    s.speaker.tone(kWrongKeyHz, kWrongKeyMs);
  }
}

void DrawMenu(state::Globals&, Services& s) {
  for (const PlacedText& t : MenuHeadTable) DrawPlaced(s, t);
  s.graphics.set_color(kMenuColour);
  for (const MessageFunction& function : MessageFunctionTable) {
    s.graphics.out_text_xy(function.x, function.y, function.menu_text);
  }
}

void HandleKeys(state::Globals& g, Services& s) {
  for (;;) {
    ShowNotice(g, s);
    // The space stands for no key: it is in kValidKeyChars and in neither command table, so the
    // two steps below do nothing with it.
    uint8_t Key = ' ';
    if (s.keyboard.key_pressed()) Key = s.keyboard.read_key();
    RunKeyCommand(g, s, Key);
    if (!g.ValidKeys[Key]) InvalidKeyWarning(g, s);
    screen::redraw_field(s.graphics, kScanX, kScanY, kScanEraseBlocks,
                         g.ScanEnabled == 1 ? "<S>CAN ON" : "<S>CAN OFF");
    if (g.ScanEnabled == 1) return;
    // A key already waiting skips the halt and is handled on the next pass.
    if (!s.keyboard.key_pressed()) s.machine.halt_until(s.machine.clock().now_us() + kIdleWaitUs);
  }
}

void SendMessageCommand(state::Globals& g, Services& s, uint8_t code) {
  s.speaker.tone(kMessageBeepHz, kMessageBeepMs);
  g.ReplyBuffer = mp::link::ByteString(cat::message_function(code));
  s.cat.SendCatCommand(g.ReplyBuffer);
}

void QuitProgram(state::Globals&, Services& s) {
  s.graphics.close_graph();
  s.driver.SerialClose();
  s.machine.exit(0);
}

void StartUp(state::Globals& g, Services& s, const ComPortMap& ports) {
  s.driver.SerialInit();
  s.text.clear();
  // The question needs the text screen, so it comes before init_graph, and its answer is the port
  // that SerialOpen takes.
  AskComPort(g, s, ports);
  g.ValidKeys = MakeCharSet(kValidKeyChars);
  g.DigitKeys = MakeCharSet(kDigitKeyChars);
  s.driver.SerialOpen(static_cast<int8_t>(g.ComPortIndex), 6, 4, 3, 1);
  // A missing port does not stop the start: the notice waits for the first ShowNotice in
  // HandleKeys. Index 2 reads COM3.
  if (s.driver.PortBase(g.ComPortIndex) == 0) {
    s.notices.post("COM" + std::to_string(g.ComPortIndex + 1) + ": no serial port");
  }
  const int driver = s.graphics.register_driver("SVGA256");
  s.graphics.init_graph(driver, 3, "c:\\");
  s.graphics.set_color(screen::kWhite);
  DrawFrame(s);
  for (const PlacedText& t : LegendTable) DrawPlaced(s, t);
  s.graphics.set_color(screen::kWhite);
  // With 1 the first HandleKeys returns after one pass, unless S is pressed, and the panels begin
  // to fill.
  g.ScanEnabled = 1;
  DrawMenu(g, s);
}

// With scanning off the pass waits inside the current HandleKeys and later goes on with the panel
// after it.
void MainLoopPass(state::Globals& g, Services& s) {
  HandleKeys(g, s);
  panels::ShowVfoAData(g, s.panels());
  HandleKeys(g, s);
  panels::ShowVfoBData(g, s.panels());
  HandleKeys(g, s);
  panels::ShowMeters(g, s.panels());
  HandleKeys(g, s);
  panels::ShowStatusFlags(g, s.panels());
}

void RunProgram(state::Globals& g, Services& s, const ComPortMap& ports) {
  StartUp(g, s, ports);
  for (;;) MainLoopPass(g, s);
}

}  // namespace console
