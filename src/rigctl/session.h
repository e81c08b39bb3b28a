#pragma once
#include <cstddef>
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
  bool keyed = false;     // the client's last PTT command keyed the transmitter
  bool finished = false;  // after q
};

// One client's conversation in the rigctld text protocol: a command a line, each answered at
// once. Reads come from the view, writes go to its queue. Every line gets its answer: data,
// RPRT 0, or RPRT -n (-1 a bad argument, -8 a line that is not text or too long, -11 what the
// radio cannot do or the console does not know yet); blank lines are skipped.
class Session {
 public:
  explicit Session(RadioView& view, SessionLimits limits = {});
  ~Session() { close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Bytes as they come from the client; the answers to every line they complete. A line may
  // end in "\n" or "\r\n"; one longer than the limit is answered once and dropped whole.
  std::string receive(std::string_view bytes);
  // One line, without its end.
  std::string answer(std::string_view line);

  // After q: nothing more is read, and the connection closes once the answer has gone.
  bool finished() const { return connection_.finished; }
  // The client has gone (or is dropped): a transmitter it keyed is unkeyed.
  void close();

 private:
  Connection connection_;
  SessionLimits limits_;
  std::string partial_;
  bool discarding_ = false;  // the rest of an overlong line
  bool closed_ = false;
};

}  // namespace rigctl
