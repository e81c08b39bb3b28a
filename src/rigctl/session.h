#pragma once
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "rigctl/radio_view.h"

namespace rigctl {

struct SessionLimits {
  size_t max_line_bytes = 1024;
};

// What one connection holds between its lines.
struct Connection {
  RadioView& view;
  // The VFO that commands naming none address (V). The connection's own: the radio's main
  // VFO stays VFO A whatever clients select.
  Vfo current = Vfo::A;
  bool vfo_mode = false;  // \set_vfo_opt 1: commands name their VFO first
  bool finished = false;  // after q
  // The line being answered: when it was first tried, the time now, and its write, once queued.
  uint64_t asked_us = 0;
  uint64_t now_us = 0;
  std::optional<uint64_t> ticket;
};

// One client's conversation in the rigctld text protocol: a command a line, answered in turn.
// Reads come from the view, writes go to its queue. A line whose value the radio has yet to
// confirm, or whose write has yet to leave, holds the lines behind it until it is answered.
// Every line gets its answer: data, RPRT 0, or RPRT -n (-1 a bad argument, -5 the radio did not
// answer or the write could not leave in time, -8 a line that is not text or too long, -11
// what the radio cannot do); blank lines are skipped.
class Session {
 public:
  explicit Session(RadioView& view, SessionLimits limits = {});
  ~Session() { close(connection_.now_us); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Bytes as they come from the client; the answers to the lines they complete, as far as
  // they can be given now. A line may end in "\n" or "\r\n"; one longer than the limit is
  // answered once and dropped whole.
  std::string receive(std::string_view bytes, uint64_t now_us);
  // The answers that have become ready since.
  std::string resume(uint64_t now_us);
  // Lines wait for the radio.
  bool waiting() const { return !lines_.empty(); }

  // After q: nothing more is read, and the connection closes once the answer has gone.
  bool finished() const { return connection_.finished; }
  bool holds_ptt() const { return connection_.view.owns_ptt(&connection_); }
  // The client has gone (or is dropped): a transmitter it was the last to key is unkeyed.
  void close(uint64_t now_us);

 private:
  // Empty while the line waits.
  std::optional<std::string> answer(std::string_view line);

  Connection connection_;
  SessionLimits limits_;
  std::string partial_;
  std::deque<std::optional<std::string>> lines_;  // empty: an overlong line
  bool front_tried_ = false;  // the first of lines_ has been tried, at connection_.asked_us
  bool discarding_ = false;  // the rest of an overlong line
  bool closed_ = false;
};

}  // namespace rigctl
