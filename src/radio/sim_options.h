#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "radio/ft1000mp_model.h"

namespace radio {

// What mpsim is told on its command line: the line to serve, the radio's state, timing and
// faults, where to log.
struct SimOptions {
  std::vector<std::pair<std::string, std::string>> settings;  // in the order given; "" = state file
  Timing timing;
  bool paced = true;
  uint64_t seed = 1;
  Faults faults;
  std::string device, link, log;
  bool help = false;
};

// The command line (argv[0] the program's name); std::invalid_argument names what is wrong.
SimOptions parse_sim_options(int argc, const char* const* argv);

// --help.
std::string sim_help_text();

// The model set up as the options say: state in the order given, timing, faults. Throws as
// the settings do.
void apply_sim_options(Ft1000mpModel& model, const SimOptions& options);

}  // namespace radio
