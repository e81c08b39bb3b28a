#include "panels/vfo_panel.h"

#include <string>

#include "panels/vfo_text.h"

namespace panels {
namespace {

constexpr int kStatusReplyLength = 32;
constexpr int kLabelX = 255;
constexpr int kBlack = 0, kWhite = 15, kYellow = 14;

// Erase by overdraw: n full blocks in colour 0, then back to white.
void Erase(screen::Graphics& gr, int x, int y, int n) {
  gr.set_color(kBlack);
  gr.out_text_xy(x, y, std::string(static_cast<size_t>(n), '\xDB'));
  gr.set_color(kWhite);
}

// A table entry that gives nothing leaves its field erased.
void Text(screen::Graphics& gr, int x, int y, std::string_view text) {
  if (!text.empty()) gr.out_text_xy(x, y, text);
}

}  // namespace

void ShowVfoAData(console::Globals& g, const console::Services& s) {
  g.CommandBuffer = mp::link::ByteString{0x00, 0x00, 0x00, 0x03, 0x10};
  s.cat.SendCatCommand(g.CommandBuffer);
  const mp::link::ByteString reply = s.cat.ReceiveCatReply(kStatusReplyLength);
  if (reply.length() < kStatusReplyLength) {
    s.graphics.set_color(kWhite);
    return;
  }
  g.ReplyBuffer = reply;
  DrawVfoRecord(g, s, 1, 60, "VFO-A DATA");
}

void ShowVfoBData(console::Globals& g, const console::Services& s) {
  DrawVfoRecord(g, s, 17, 180, "VFO-B DATA");
}

void DrawVfoRecord(console::Globals& g, const console::Services& s, int first_position, int title_row,
                   std::string_view title) {
  screen::Graphics& gr = s.graphics;
  const mp::link::ByteString& r = g.ReplyBuffer;
  auto record = [&](int k) { return r[first_position + k]; };
  const int y1 = title_row + 10, y2 = title_row + 20, y3 = title_row + 30, y4 = title_row + 40,
            y5 = title_row + 50;

  gr.set_color(kYellow);
  gr.out_text_xy(kLabelX, title_row, title);
  gr.set_color(kWhite);

  gr.out_text_xy(kLabelX, y1, "operating frequency = ");
  const auto raw = static_cast<int32_t>(static_cast<uint32_t>(record(1)) << 24 | record(2) << 16 |
                                        record(3) << 8 | record(4));
  const std::string frequency = FrequencyText(raw);
  Erase(gr, 430, y1, 18);
  gr.out_text_xy(430, y1, frequency + " kHz");

  gr.out_text_xy(kLabelX, y2, "clarifier offset = ");
  const OffsetField offset = OffsetText(record(5), record(6));
  Erase(gr, 400, y2, 14);
  if (offset.negative) gr.out_text_xy(395, y2, " -");
  gr.out_text_xy(413, y2, offset.text + " Hz");

  const VfoFieldTexts t = FieldTexts(record(7), record(8), record(9));
  gr.out_text_xy(kLabelX, y3, "operating mode = ");
  Erase(gr, 400, y3, 4);
  Text(gr, 400, y3, t.mode);
  Erase(gr, 450, y3, 3);
  Text(gr, 450, y3, t.on_off);

  gr.out_text_xy(kLabelX, y4, "IF filter selection : 2nd IF : ");
  Erase(gr, 500, y4, 5);
  Text(gr, 500, y4, t.second_if);
  gr.out_text_xy(560, y4, "3rd IF : ");
  Erase(gr, 630, y4, 6);
  Text(gr, 630, y4, t.third_if);
  Erase(gr, 700, y4, 4);
  Text(gr, 700, y4, t.variant);

  gr.out_text_xy(kLabelX, y5, "VFO/MEM flags : ");
  gr.set_color(kBlack);
  gr.out_text_xy(400, y5, std::string(6, '\xDB'));
  gr.out_text_xy(500, y5, std::string(4, '\xDB'));
  gr.out_text_xy(600, y5, std::string(7, '\xDB'));
  gr.set_color(kWhite);
  Text(gr, 400, y5, t.antenna);
  Text(gr, 500, y5, t.shift);
  Text(gr, 600, y5, t.clarifier);
}

}  // namespace panels
