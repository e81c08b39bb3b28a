/*
 * Asks the radio for its flag bytes through ReadReply, spreads them over WorkValue1 to WorkValue6
 * and colours each label by its bit. After a failed read the work values keep their old contents.
 */
#include "panels/flags_panel.h"

#include "cat/commands.h"
#include "panels/flag_table.h"
#include "panels/read_reply.h"
#include "screen/colours.h"

namespace panels {
void ShowStatusFlags(state::Globals& g, PanelServices s) {
  screen::Graphics& gr = s.graphics;
  g.CommandBuffer = mp::link::ByteString(cat::read_flags());
  if (!ReadReply(g, s)) {
    gr.set_color(screen::kWhite);
    return;
  }
  int32_t* const flag_bytes[] = {&g.WorkValue1, &g.WorkValue2, &g.WorkValue3,
                                 &g.WorkValue4, &g.WorkValue5, &g.WorkValue6};
  for (size_t i = 0; i < cat::kFlagBytesLength; ++i) *flag_bytes[i] = g.ReplyBuffer.bytes()[i];
  for (uint8_t index : StatusFlagDrawingOrder) {
    const StatusFlagLabel& f = StatusFlagTable[index];
    // Label bytes count from 1 and the array from 0, so byte 4 reads flag_bytes[3], which is
    // WorkValue4.
    const bool set = (*flag_bytes[f.byte - 1] & f.mask) == f.mask;
    gr.set_color(set ? kFlagSetColour : kFlagClearColour);
    gr.out_text_xy(f.x, f.y, f.label);
  }
  gr.set_color(screen::kWhite);
}

}  // namespace panels
