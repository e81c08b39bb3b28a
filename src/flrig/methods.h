#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xmlrpc-c/base.hpp>

#include "rigctl/radio_view.h"

namespace flrig {

// Fault codes. An unknown method's is the one the clients know; the rest are this door's.
inline constexpr int kUnknownMethod = -1, kBadParams = -2, kNotAvailable = -3, kNotAnswering = -4,
                     kNotACall = -5;

// The call being answered: when it was first tried, the time now, and its write, once queued.
// `owner` keys the transmitter for its connection.
struct Caller {
  rigctl::RadioView& view;
  const void* owner;
  uint64_t asked_us = 0;
  uint64_t now_us = 0;
  std::optional<uint64_t> ticket;
};

// A method's answer: a value, a fault, or nothing yet (it waits for the radio).
struct Outcome {
  enum class Kind { Value, Fault, Wait } kind = Kind::Wait;
  xmlrpc_c::value value;
  int fault_code = 0;
  std::string fault_text;
};

using Method = Outcome (*)(Caller&, const xmlrpc_c::paramList&);

struct MethodInfo {
  std::string_view name;
  Method method;
};

// Null for a method not served.
const MethodInfo* find_method(std::string_view name);
// Every method served, system.listMethods among them.
std::vector<std::string_view> method_names();

}  // namespace flrig
