#include "console/com_port_map.h"

namespace console {

std::string ComPort::describe() const {
  switch (kind) {
    case Kind::Device: return path;
    case Kind::Sim: return "built-in simulated radio";
    case Kind::None: break;
  }
  return "none";
}

static ComPort parse_setting(const std::string& value) {
  if (value == "sim") return {ComPort::Kind::Sim, {}};
  if (value == "none" || value.empty()) return {ComPort::Kind::None, {}};
  return {ComPort::Kind::Device, value};
}

ComPortMap build_com_port_map(const std::function<const char*(const char*)>& getenv_fn,
                              const std::vector<std::string>& host_ports) {
  ComPortMap map;
  for (int i = 0; i < 4 && i < static_cast<int>(host_ports.size()); ++i) map[i] = {ComPort::Kind::Device, host_ports[i]};
  map[4] = {ComPort::Kind::Sim, {}};
  for (int i = 0; i < pc::kComPorts; ++i) {
    const std::string name = "MPCONSOLE_COM" + std::to_string(i + 1);
    if (const char* value = getenv_fn(name.c_str())) map[i] = parse_setting(value);
  }
  return map;
}

}  // namespace console
