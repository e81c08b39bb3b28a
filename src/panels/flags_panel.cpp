#include "panels/flags_panel.h"

#include "panels/flag_table.h"

namespace panels {
namespace {
constexpr int kFlagsReplyLength = 6;
constexpr int kWhite = 15;
}  // namespace

void ShowStatusFlags(console::Globals& g, const console::Services& s) {
  screen::Graphics& gr = s.graphics;
  g.CommandBuffer = mp::link::ByteString{0x00, 0x00, 0x00, 0x01, 0xFA};
  s.cat.SendCatCommand(g.CommandBuffer);
  const mp::link::ByteString reply = s.cat.ReceiveCatReply(kFlagsReplyLength);
  if (reply.length() < kFlagsReplyLength) {
    gr.set_color(kWhite);
    return;
  }
  g.ReplyBuffer = reply;
  int32_t* const flag_bytes[] = {&g.WorkValue1, &g.WorkValue2, &g.WorkValue3,
                                 &g.WorkValue4, &g.WorkValue5, &g.WorkValue6};
  for (int i = 0; i < kFlagsReplyLength; ++i) *flag_bytes[i] = g.ReplyBuffer[i + 1];
  for (uint8_t index : StatusFlagDrawingOrder) {
    const StatusFlagLabel& f = StatusFlagTable[index];
    const bool set = (*flag_bytes[f.byte - 1] & f.mask) == f.mask;
    gr.set_color(set ? kFlagSetColour : kFlagClearColour);
    gr.out_text_xy(f.x, f.y, f.label);
  }
  gr.set_color(kWhite);
}

}  // namespace panels
