#include "panels/meter_panel.h"

#include "panels/meter_rows.h"
#include "panels/meter_scale.h"

namespace panels {
namespace {
constexpr int kMeterReplyLength = 5;
}  // namespace

bool ReadMeter(console::Globals& g, const console::Services& s) {
  g.CommandBuffer = g.MeterCode + g.CommandPart;
  s.cat.SendCatCommand(g.CommandBuffer);
  const mp::link::ByteString reply = s.cat.ReceiveCatReply(kMeterReplyLength);
  if (reply.length() < kMeterReplyLength) return false;
  g.ReplyBuffer = reply;
  g.MeterRawValue = g.ReplyBuffer[1];
  g.MeterBarEnd = BarEnd(g.MeterRawValue);
  return true;
}

void ShowMeters(console::Globals& g, const console::Services& s) {
  screen::Graphics& gr = s.graphics;
  g.CommandPart = mp::link::ByteString{0x00, 0x00, 0x00, 0xF7};
  for (const MeterRow& row : MeterRowTable) {
    g.MeterCode = mp::link::ByteString{row.code};
    gr.out_text_xy(kMeterLabelX, row.y, row.label);
    gr.set_fill_style(screen::FillPattern::Solid, 0);
    gr.bar(kMeterBarStartX, row.y - 5, kMeterBarAreaEndX, row.y + 5);
    gr.set_fill_style(screen::FillPattern::Solid, row.colour);
    if (!ReadMeter(g, s)) return;
    gr.bar(kMeterBarStartX, row.y - 5, g.MeterBarEnd, row.y + 5);
  }
}

}  // namespace panels
