#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <xmlrpc-c/base.hpp>

#include "flrig/methods.h"
#include "rigctl/radio_view.h"

namespace flrig {

// One connection's XML-RPC calls, a request body at a time: each gets its methodResponse, a
// value or a fault. A call whose value the radio has yet to confirm, or whose write has yet to
// leave, waits; resume() tries it again. Main flow only, as the view.
class Client {
 public:
  explicit Client(rigctl::RadioView& view) : caller_{view, this, 0, 0, std::nullopt} {}
  ~Client() { close(caller_.now_us); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // A request's body: its answer, or empty while it waits.
  std::optional<std::string> call(const std::string& body, uint64_t now_us);
  std::optional<std::string> resume(uint64_t now_us);
  bool waiting() const { return method_ != nullptr; }

  // The connection has gone: a transmitter it was the last to key is unkeyed.
  void close(uint64_t now_us);

 private:
  Caller caller_;
  const MethodInfo* method_ = nullptr;  // the call that waits
  xmlrpc_c::paramList params_;
  bool closed_ = false;
};

}  // namespace flrig
