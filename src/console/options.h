#pragma once
#include <optional>
#include <string>
#include <vector>

#include "rigctl/listen_address.h"

namespace console {

// The notice strip's word for a rig-control server beyond loopback.
inline constexpr const char* kOpenServerNotice = "rigctld open to other hosts, no password";
inline constexpr const char* kOpenFlrigNotice = "flrig open to other hosts, no password";
inline constexpr const char* kOpenWebNotice = "web view open to other hosts, token required";

// What the command line says.
struct Options {
  bool help = false;
  // Where the rig-control server listens; empty when it is switched off.
  std::optional<rigctl::ListenAddress> rigctld = rigctl::ListenAddress{};
  // Where the flrig XML-RPC server listens; empty when it is switched off.
  std::optional<rigctl::ListenAddress> flrig = rigctl::ListenAddress{"127.0.0.1", 12345};
  // Where the browser view is served (port 0: any free one); empty when it is switched off.
  std::optional<rigctl::ListenAddress> web = rigctl::ListenAddress{"127.0.0.1", 8147};
  // The file holding the secret every request to the browser view must carry; needed beyond
  // loopback.
  std::optional<std::string> web_token_file;
};

// The arguments after the program's name. Empty, with the reason in *error, when they are
// not right.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error);

// The --help text.
std::string usage_text();

}  // namespace console
