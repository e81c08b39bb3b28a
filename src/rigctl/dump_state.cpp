#include "rigctl/dump_state.h"

#include <cstdio>

#include "rigctl/levels.h"

namespace rigctl {

namespace {

// The protocol's mode bits.
constexpr unsigned kAm = 0x1, kCw = 0x2, kUsb = 0x4, kLsb = 0x8, kRtty = 0x10, kFm = 0x20, kCwr = 0x80,
                   kRttyr = 0x100, kPktLsb = 0x400, kPktFm = 0x1000, kSal = 0x20000;
constexpr unsigned kNarrowModes = kUsb | kLsb | kCw | kCwr | kRtty | kRttyr | kPktLsb;
constexpr unsigned kReceiveModes = kNarrowModes | kAm | kSal | kFm | kPktFm;
constexpr unsigned kTransmitModes = kNarrowModes | kFm | kPktFm;  // AM has its own power range
constexpr unsigned kBothVfos = 0x3;

std::string hex(unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", value);
  return text;
}

std::string range(const char* low_high, unsigned modes, const char* power) {
  return std::string(low_high) + ' ' + hex(modes) + ' ' + power + ' ' + hex(kBothVfos) + " 0x0\n";
}

}  // namespace

std::string dump_state_text() {
  unsigned long long levels = 0;
  for (const LevelInfo& l : kLevels) levels |= l.bit;
  const std::string modes = hex(kReceiveModes);
  std::string t;
  t += "1\n";  // protocol version
  t += "2\n";  // rig model: the network client
  t += "0\n";  // deprecated (ITU region)
  t += range("100000.000000 30000000.000000", kReceiveModes, "-1 -1");
  t += "0 0 0 0 0 0 0\n";
  t += range("1800000.000000 30000000.000000", kTransmitModes, "5000 100000");
  t += range("1800000.000000 30000000.000000", kAm, "2000 25000");
  t += "0 0 0 0 0 0 0\n";
  t += modes + " 10\n";  // tuning step: the set commands' 10 Hz
  t += "0 0\n";
  t += hex(kNarrowModes) + " 2400\n" + hex(kNarrowModes) + " 2000\n" + hex(kNarrowModes) + " 500\n" +
       hex(kNarrowModes) + " 250\n" + hex(kAm | kSal) + " 6000\n" + hex(kFm | kPktFm) + " 8000\n";
  t += "0 0\n";
  t += "9999\n9999\n0\n0\n";  // max RIT, max XIT, max IF shift, announces
  t += "\n\n";                // no preamps, no attenuators
  t += "0x0\n0x0\n";          // get and set functions
  t += hex(levels) + "\n0x0\n";
  t += "0x0\n0x0\n";  // get and set parameters
  t += "vfo_ops=0x0\n"
       "ptt_type=0x1\n"
       "targetable_vfo=0x0\n"
       "has_set_vfo=1\n"
       "has_get_vfo=1\n"
       "has_set_freq=1\n"
       "has_get_freq=1\n"
       "has_set_conf=0\n"
       "has_get_conf=0\n"
       "has_power2mW=0\n"
       "has_mW2power=0\n"
       "timeout=1000\n"
       "rig_model=2\n"
       "rigctld_version=mpconsole\n"
       "done\n";
  return t;
}

}  // namespace rigctl
