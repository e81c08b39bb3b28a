#include "console/options.h"

namespace console {

namespace {

// The servers' flags: "--rigctld PORT" or "--rigctld=PORT".
struct Server {
  std::string_view flag;
  std::optional<rigctl::ListenAddress> Options::*address;
  uint16_t default_port;
};
constexpr Server kServers[] = {{"--rigctld", &Options::rigctld, 4532}, {"--flrig", &Options::flrig, 12345}};

const Server* find_server(const std::string& arg) {
  for (const Server& s : kServers)
    if (arg == s.flag || (arg.size() > s.flag.size() && arg.starts_with(s.flag) && arg[s.flag.size()] == '=')) return &s;
  return nullptr;
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--no-rigctld") {
      options.rigctld.reset();
    } else if (arg == "--no-flrig") {
      options.flrig.reset();
    } else if (const Server* server = find_server(arg)) {
      std::string value;
      if (arg == server->flag) {
        if (i + 1 == args.size()) {
          *error = std::string(server->flag) + " needs [ADDR:]PORT";
          return std::nullopt;
        }
        value = args[++i];
      } else {
        value = arg.substr(server->flag.size() + 1);
      }
      std::string why;
      auto& address = options.*(server->address);
      address = rigctl::parse_listen_address(value, &why, server->default_port);
      if (!address) {
        *error = std::string(server->flag) + " " + value + ": " + why;
        return std::nullopt;
      }
    } else {
      *error = "unknown argument " + arg;
      return std::nullopt;
    }
  }
  return options;
}

std::string usage_text() {
  return "usage: mpconsole [--rigctld [ADDR:]PORT | --no-rigctld] [--flrig [ADDR:]PORT | --no-flrig]\n"
         "\n"
         "The FT-1000MP console. It asks for the serial port on the terminal, then monitors the radio\n"
         "in its window. Ports: MPCONSOLE_COM1 .. MPCONSOLE_COM6 = a device path, sim or none.\n"
         "\n"
         "  --rigctld [ADDR:]PORT  serve rig-control clients (the rigctld protocol: Hamlib NET rigctl,\n"
         "                         model 2) on this address and port; default 127.0.0.1:4532. IPv6\n"
         "                         goes in brackets before a port: [::1]:4532. Name another address\n"
         "                         than loopback only on a network you trust: the protocol has no\n"
         "                         authentication.\n"
         "  --no-rigctld           no rig-control server\n"
         "  --flrig [ADDR:]PORT    serve flrig clients (XML-RPC: fldigi, WSJT-X and Hamlib's FLRig\n"
         "                         model 4) on this address and port; default 127.0.0.1:12345. The\n"
         "                         same rules for other addresses: XML-RPC has no authentication.\n"
         "  --no-flrig             no flrig server\n"
         "  --help                 this text\n";
}

}  // namespace console
