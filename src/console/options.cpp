#include "console/options.h"

namespace console {

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--no-rigctld") {
      options.rigctld.reset();
    } else if (arg == "--rigctld" || arg.rfind("--rigctld=", 0) == 0) {
      std::string value;
      if (arg == "--rigctld") {
        if (i + 1 == args.size()) {
          *error = "--rigctld needs [ADDR:]PORT";
          return std::nullopt;
        }
        value = args[++i];
      } else {
        value = arg.substr(std::string("--rigctld=").size());
      }
      std::string why;
      options.rigctld = rigctl::parse_listen_address(value, &why);
      if (!options.rigctld) {
        *error = "--rigctld " + value + ": " + why;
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
  return "usage: mpconsole [--rigctld [ADDR:]PORT | --no-rigctld]\n"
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
         "  --help                 this text\n";
}

}  // namespace console
