/*
 * Produces the capability listing and the list of readable level names as plain text. The listing
 * is a fixed heading block, then one line for each row of a yes/no table, then a fixed tail.
 * Nothing is read from the radio or worked out from the server's other tables, so a change in what
 * is served has to be entered here by hand.
 */
#include "rigctl/dump_caps.h"

#include <array>
#include <string_view>

#include "rigctl/levels.h"

namespace rigctl {

namespace {

// One line of the listing: {"get PTT", true} prints as "Can get PTT:", a tab and "Y". The text is
// printed as it stands, so its spelling and capitals are part of the output. If the array's size
// exceeds its rows, the spare ones print with an empty name and "N".
struct Can {
  std::string_view what;
  bool yes;
};

// The reference's list, in its order.
constexpr std::array<Can, 62> kCan = {{
    {"set Conf", false},         {"get Conf", false},          {"set Frequency", true},
    {"get Frequency", true},     {"set Mode", true},           {"get Mode", true},
    {"set VFO", true},           {"get VFO", true},            {"set PTT", true},
    {"get PTT", true},           {"get DCD", false},           {"set Repeater Duplex", false},
    {"get Repeater Duplex", false}, {"set Repeater Offset", false}, {"get Repeater Offset", false},
    {"set Split Freq", true},    {"get Split Freq", true},     {"set Split Mode", true},
    {"get Split Mode", true},    {"set Split VFO", true},      {"get Split VFO", true},
    {"set Tuning Step", false},  {"get Tuning Step", false},   {"set RIT", false},
    {"get RIT", true},           {"set XIT", false},           {"get XIT", true},
    {"set CTCSS", false},        {"get CTCSS", false},         {"set DCS", false},
    {"get DCS", false},          {"set CTCSS Squelch", false}, {"get CTCSS Squelch", false},
    {"set DCS Squelch", false},  {"get DCS Squelch", false},   {"set Power Stat", false},
    {"get Power Stat", true},    {"Reset", false},             {"get Ant", false},
    {"set Ant", false},          {"set Transceive", false},    {"get Transceive", false},
    {"set Func", false},         {"get Func", false},          {"set Level", false},
    {"get Level", true},         {"set Param", false},         {"get Param", false},
    {"send DTMF", false},        {"recv DTMF", false},         {"send Morse", false},
    {"send Voice", false},       {"decode Events", false},     {"set Bank", false},
    {"set Mem", false},          {"get Mem", false},           {"set Channel", false},
    {"get Channel", false},      {"ctl Mem/VFO", false},       {"Scan", false},
    {"get Info", false},         {"get power2mW", false},
}};

}  // namespace

std::string level_names() {
  // The reference's order.
  std::string out;
  // The space follows the last name too. The same five names stand in the same order in the "Get
  // level" line of dump_caps_text, with their ranges; a level added to one needs adding to the
  // other.
  for (std::string_view name : {"RFPOWER", "RAWSTR", "SWR", "ALC", "STRENGTH"}) out.append(name).append(" ");
  return out;
}

std::string dump_caps_text() {
  // The adjacent literals join into one string, so each needs its own newline, and the blanks
  // before some newlines are part of the layout. The mode list holds the names in kClientModes in
  // a different order, and the filter widths are those passband_hz can return, so these lines must
  // change along with them.
  std::string t =
      "Caps dump for model: 1024\n"
      "Model name:\tFT-1000MP\n"
      "Backend status:\tStable\n"
      "Rig type:\tOther Receiver Transmitter Transceiver \n"
      "PTT type:\tRig capable\n"
      "DCD type:\tNone\n"
      "Port type:\tRS-232\n"
      "Serial speed: 4800..4800 bauds, 8N2 \n"
      "Has targetable VFO: N\n"
      "Has async data support: N\n"
      "Announce: 0x0\n"
      "Max RIT: -9.999kHz/+9.999kHz\n"
      "Max XIT: -9.999kHz/+9.999kHz\n"
      "Max IF-SHIFT: 0.0 Hz\n"
      "Preamp: None\n"
      "Attenuator: None\n"
      "Get functions: \n"
      "Set functions: \n"
      "Get level: RFPOWER(0..1/0) RAWSTR(0..255/0) SWR(0..1/0) ALC(0..1/0) STRENGTH(0..0/0) \n"
      "Set level: \n"
      "Mode list: AM CW USB LSB RTTY FM CWR RTTYR PKTLSB PKTFM SAL \n"
      "VFO list: VFOA VFOB \n"
      "VFO Ops: \n"
      "Scan Ops: \n"
      "RX ranges:\n"
      "\t100000 Hz - 30000000 Hz\n"
      "TX ranges:\n"
      "\t1800000 Hz - 30000000 Hz\n"
      "Tuning steps:\n"
      "\t10.0 Hz:   \tall\n"
      "Filters:\n"
      "\t2.4000 kHz:   \tCW USB LSB RTTY CWR RTTYR PKTLSB \n"
      "\t2.0000 kHz:   \tCW USB LSB RTTY CWR RTTYR PKTLSB \n"
      "\t500.0 Hz:   \tCW USB LSB RTTY CWR RTTYR PKTLSB \n"
      "\t250.0 Hz:   \tCW USB LSB RTTY CWR RTTYR PKTLSB \n"
      "\t6.0000 kHz:   \tAM SAL \n"
      "\t8.0000 kHz:   \tFM PKTFM \n";
  // Rows come out in table order, so moving a row moves its line in the output.
  for (const Can& c : kCan) t.append("Can ").append(c.what).append(":\t").append(c.yes ? "Y" : "N").append("\n");
  // This entry has the form of the table's lines but is written out by hand after them, together
  // with the blank line and the closing count.
  t += "Can get mW2power:\tN\n"
       "\n"
       "Overall backend warnings: 0   \n";
  return t;
}

}  // namespace rigctl
