/*
 * Decides what stands behind each COM port. The defaults are laid down first, then a setting found
 * through getenv_fn replaces its port's default. Settings are trimmed and compared without regard
 * to case.
 */
#include "console/com_port_map.h"

#include <cctype>

namespace console {

std::string ComPort::describe() const {
  switch (kind) {
    case Kind::Device: return path;
    case Kind::Sim: return "built-in simulated radio";
    case Kind::None: break;
  }
  return "none";
}

namespace {

// A setting with its surrounding blanks gone.
std::string trimmed(const std::string& value) {
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
  // the unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

ComPort parse_setting(const std::string& value) {
  const std::string setting = trimmed(value);
  const std::string word = lower(setting);
  if (word == "sim") return {ComPort::Kind::Sim, {}};
  if (word == "none" || word.empty()) return {ComPort::Kind::None, {}};
  // The path comes from the trimmed text, not the lowered word, since device paths are
  // case-sensitive.
  return {ComPort::Kind::Device, setting};
}

}  // namespace

ComPortMap build_com_port_map(const std::function<const char*(const char*)>& getenv_fn,
                              const std::vector<std::string>& host_ports) {
  ComPortMap map;
  // Host ports past the fourth are left out; with fewer than four, the remaining entries stay
  // None.
  for (int i = 0; i < 4 && i < static_cast<int>(host_ports.size()); ++i) map[i] = {ComPort::Kind::Device, host_ports[i]};
  map[4] = {ComPort::Kind::Sim, {}};
  for (int i = 0; i < pc::kComPorts; ++i) {
    const std::string name = "MPCONSOLE_COM" + std::to_string(i + 1);
    // Null keeps the default, but a variable set to blanks parses as None and takes the port away.
    if (const char* value = getenv_fn(name.c_str())) map[i] = parse_setting(value);
  }
  return map;
}

}  // namespace console
