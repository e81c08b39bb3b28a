#include "panels/read_reply.h"

namespace panels {

bool ReadReply(state::Globals& g, PanelServices s, int16_t n) {
  s.cat.SendCatCommand(g.CommandBuffer);
  const mp::link::ByteString reply = s.cat.ReceiveCatReply(n);
  if (reply.length() < n) return false;
  g.ReplyBuffer = reply;
  return true;
}

}  // namespace panels
