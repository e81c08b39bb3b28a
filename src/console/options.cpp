/*
 * Turns the command line into an Options value, starting from the defaults and changing them
 * argument by argument from left to right. A small table links each server flag to the Options
 * field it fills and to its default port, so the three servers share one branch of the loop.
 * Helpers recognise a flag and take its value in either spelling. The first argument that is not
 * right ends the parse with a reason in error; a check on the web server follows the loop.
 */
#include "console/options.h"

namespace console {

namespace {

// The servers' flags: "--rigctld PORT" or "--rigctld=PORT".
struct Server {
  std::string_view flag;
  // A pointer to the Options member the flag sets, so one piece of code serves each row.
  std::optional<rigctl::ListenAddress> Options::*address;
  uint16_t default_port;
  bool any_port = false;  // port 0 asks for any free one
};
constexpr Server kServers[] = {{"--rigctld", &Options::rigctld, 4532},
                               {"--flrig", &Options::flrig, 12345},
                               {"--web", &Options::web, 8147, true}};

// "--flag VALUE" or "--flag=VALUE": the value, or empty (with *error set) when it is missing.
std::optional<std::string> flag_value(std::string_view flag, const std::vector<std::string>& args, size_t& i,
                                      const char* wanted, std::string* error) {
  const std::string& arg = args[i];
  // The value starts after the equals sign: --web=8147 is cut at 5 + 1 = 6. Nothing after the sign
  // gives an empty string, which counts as a value here and is left to the caller to judge.
  if (arg != flag) return arg.substr(flag.size() + 1);
  if (i + 1 == args.size()) {
    *error = std::string(flag) + " needs " + wanted;
    return std::nullopt;
  }
  // i belongs to the caller's loop, so moving it on keeps the value from being read as the next
  // argument.
  return args[++i];
}

bool has_flag(const std::string& arg, std::string_view flag) {
  // The equals sign must follow at once, which keeps --web from matching --web-token-file.
  return arg == flag || (arg.size() > flag.size() && arg.starts_with(flag) && arg[flag.size()] == '=');
}

const Server* find_server(const std::string& arg) {
  for (const Server& s : kServers)
    if (has_flag(arg, s.flag)) return &s;
  return nullptr;
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a wrong argument after --help still fails.
      options.help = true;
    } else if (arg == "--no-rigctld") {
      // The last word wins: a later --rigctld fills the address again.
      options.rigctld.reset();
    } else if (arg == "--no-flrig") {
      options.flrig.reset();
    } else if (arg == "--no-web") {
      options.web.reset();
    } else if (has_flag(arg, "--web-token-file")) {
      options.web_token_file = flag_value("--web-token-file", args, i, "FILE", error);
      if (!options.web_token_file) return std::nullopt;
    } else if (const Server* server = find_server(arg)) {
      const std::optional<std::string> value = flag_value(server->flag, args, i, "[ADDR:]PORT", error);
      if (!value) return std::nullopt;
      std::string why;
      // A reference into options, so the parse result replaces the default at once.
      auto& address = options.*(server->address);
      address = rigctl::parse_listen_address(*value, &why, server->default_port, server->any_port);
      if (!address) {
        *error = std::string(server->flag) + " " + *value + ": " + why;
        return std::nullopt;
      }
    } else {
      *error = "unknown argument " + arg;
      return std::nullopt;
    }
  }
  // Checked after the loop because the token file may be named after --web, and a later --no-web
  // may still empty the address, which makes the token file unnecessary.
  if (options.web && !options.web->loopback() && !options.web_token_file) {
    *error = "--web on " + options.web->text() +
             " needs --web-token-file FILE: beyond loopback every request carries a token";
    return std::nullopt;
  }
  return options;
}

std::string usage_text() {
  return "usage: mpconsole [--rigctld [ADDR:]PORT | --no-rigctld] [--flrig [ADDR:]PORT | --no-flrig]\n"
         "                 [--web [ADDR:]PORT | --no-web] [--web-token-file FILE]\n"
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
         "  --web [ADDR:]PORT      serve the console in a browser (the picture, the keys, the meters'\n"
         "                         history, /api/radio) on this address and port; default\n"
         "                         127.0.0.1:8147 (port 0: any free one). Beyond loopback it needs\n"
         "                         --web-token-file.\n"
         "  --no-web               no browser view\n"
         "  --web-token-file FILE  the secret (16 bytes or more) that every request to the browser\n"
         "                         view carries: as \"Authorization: Bearer TOKEN\", or once as\n"
         "                         ?token=TOKEN in the address, then in a cookie\n"
         "  --help                 this text\n";
}

}  // namespace console
