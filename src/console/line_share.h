#pragma once
#include <cstdint>
#include <optional>

#include "link/byte_string.h"
#include "link/cat_exchange.h"
#include "pc/clock.h"
#include "pc/event_source.h"
#include "rigctl/radio_view.h"

namespace console {

// The rig-control clients' share of the radio's line: what the console reads feeds the radio
// view they read from, with the time it came; what it failed to read tells the view the radio
// is silent; the writes and reads clients queued go out between the console's exchanges.
class RigctlShare final : public mp::link::LineShare {
 public:
  RigctlShare(rigctl::RadioView& view, const pc::Clock& clock) : view_(view), clock_(clock) {}

  void command_sent(const mp::link::ByteString& command) override;
  void reply_taken(const mp::link::ByteString& command, const mp::link::ByteString& reply) override;
  void reply_failed(const mp::link::ByteString& command) override;
  std::optional<mp::link::ByteString> next_command() override;
  bool command_waiting() const override { return view_.command_waiting(); }

 private:
  rigctl::RadioView& view_;
  const pc::Clock& clock_;
  uint64_t last_sequence_ = 0;  // of the command whose reply comes next
};

// At every waiting point (a key awaited, the ten-second tone, scanning off) the writes that
// wait go out, if the line is free.
class SharedCommandSender final : public pc::EventSource {
 public:
  explicit SharedCommandSender(mp::link::CatExchange& cat) : cat_(cat) {}
  void poll() override { cat_.SendShared(); }

 private:
  mp::link::CatExchange& cat_;
};

}  // namespace console
