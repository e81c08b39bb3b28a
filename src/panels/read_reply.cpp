/*
 * Works out the expected reply length from CommandBuffer, which the caller must fill first, then
 * sends it and accepts a reply of at least that length.
 */
#include "panels/read_reply.h"

#include "cat/replies.h"

namespace panels {

bool ReadReply(state::Globals& g, PanelServices s) {
  const auto n = static_cast<int16_t>(cat::reply_length(g.CommandBuffer.bytes()));
  s.cat.SendCatCommand(g.CommandBuffer);
  const mp::link::ByteString reply = s.cat.ReceiveCatReply(n);
  if (reply.length() < n) return false;
  g.ReplyBuffer = reply;
  return true;
}

}  // namespace panels
