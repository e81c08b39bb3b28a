#include "panels/flags_panel.h"

#include "panels/flag_table.h"
#include "panels/read_reply.h"
#include "screen/colours.h"

namespace panels {
namespace {
constexpr int kFlagsReplyLength = 6;
}  // namespace

void ShowStatusFlags(state::Globals& g, PanelServices s) {
  screen::Graphics& gr = s.graphics;
  g.CommandBuffer = mp::link::ByteString{0x00, 0x00, 0x00, 0x01, 0xFA};
  if (!ReadReply(g, s, kFlagsReplyLength)) {
    gr.set_color(screen::kWhite);
    return;
  }
  int32_t* const flag_bytes[] = {&g.WorkValue1, &g.WorkValue2, &g.WorkValue3,
                                 &g.WorkValue4, &g.WorkValue5, &g.WorkValue6};
  for (int i = 0; i < kFlagsReplyLength; ++i) *flag_bytes[i] = g.ReplyBuffer[i + 1];
  for (uint8_t index : StatusFlagDrawingOrder) {
    const StatusFlagLabel& f = StatusFlagTable[index];
    const bool set = (*flag_bytes[f.byte - 1] & f.mask) == f.mask;
    gr.set_color(set ? kFlagSetColour : kFlagClearColour);
    gr.out_text_xy(f.x, f.y, f.label);
  }
  gr.set_color(screen::kWhite);
}

}  // namespace panels
