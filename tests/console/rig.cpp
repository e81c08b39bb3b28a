/*
 * Builds a list of 5-byte commands as hex text, one string each, as Rig::commands() does.
 */
#include "rig.h"

std::vector<std::string> OnePassCommands() {
  std::vector<std::string> out{std::string(kStatusUpdate)};
  for (const char* code :
       {"00", "01", "80", "81", "83", "84", "85", "86", "87", "F1", "F5", "F6", "F3", "F4"}) {
    // The code becomes the first byte: "F1" gives "F1 00 00 00 F7".
    out.push_back(std::string(code) + " 00 00 00 F7");
  }
  out.emplace_back(kReadFlags);
  return out;
}
