/*
 * Reads the meters one by one and draws each as a horizontal bar. ShowMeters sets CommandPart once
 * and MeterCode per row; ReadMeter joins them into a command and leaves the bar's end in
 * MeterBarEnd.
 */
#include "panels/meter_panel.h"

#include "cat/commands.h"
#include "cat/replies.h"

#include "panels/meter_rows.h"
#include "panels/meter_scale.h"
#include "panels/read_reply.h"

namespace panels {
bool ReadMeter(state::Globals& g, PanelServices s) {
  g.CommandBuffer = g.MeterCode + g.CommandPart;
  if (!ReadReply(g, s)) return false;
  g.MeterRawValue = cat::meter_reading(g.ReplyBuffer.bytes());
  g.MeterBarEnd = BarEnd(g.MeterRawValue);
  return true;
}

void ShowMeters(state::Globals& g, PanelServices s) {
  screen::Graphics& gr = s.graphics;
  g.CommandPart = mp::link::ByteString(cat::kMeterReadTail);
  bool read_failed = false;
  for (const MeterRow& row : MeterRowTable) {
    gr.out_text_xy(kMeterLabelX, row.y, row.label);
    // After a reading that failed the rows below keep their bars; their labels still stand.
    if (read_failed) continue;
    g.MeterCode = mp::link::ByteString{row.code};
    gr.set_fill_style(screen::FillPattern::Solid, 0);
    // Erased before the read, so an old bar cannot pass for a new value. The row at y 310 covers
    // 305 to 315 and the next starts at 320, so rows do not touch.
    gr.bar(kMeterBarStartX, row.y - 5, kMeterBarAreaEndX, row.y + 5);
    gr.set_fill_style(screen::FillPattern::Solid, row.colour);
    read_failed = !ReadMeter(g, s);
    if (!read_failed) gr.bar(kMeterBarStartX, row.y - 5, g.MeterBarEnd, row.y + 5);
  }
}

}  // namespace panels
