/*
 * Turns mpsim's arguments into SimOptions and applies those to a model. One option table drives
 * both the help text and the parser, and the state settings from setting_list() are added to each,
 * so what is listed is what is accepted. Parsing touches no model: state settings are collected as
 * key and value pairs in the order given. apply_sim_options later replays them on the model's
 * state, then sets timing and faults.
 */
#include "radio/sim_options.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "radio/state_settings.h"

namespace radio {

namespace {

// One start bit, eight data bits and two stop bits: 11 / 4800 s is 2291.7 us, rounded up.
constexpr uint64_t kLineByteUs = 2'292;  // 11 bits at 4800 baud

// The cast keeps the value only for results that are not negative, so callers must pass a lower
// bound of 0 or more.
uint64_t number(const std::string& text, int64_t lo, int64_t hi) {
  return static_cast<uint64_t>(parse_number(text, lo, hi));
}
// Milliseconds in, microseconds out, up to one day. That limit is 86,400,000,000 us, which needs
// the 64-bit type.
uint64_t ms(const std::string& text) { return number(text, 0, 86'400'000) * 1000; }

// One row of the table. In a heading apply is empty as well as name, so a row must be known to
// have a name before apply is called.
struct Option {
  const char* name;  // nullptr: a heading
  const char* value; // nullptr: takes no value
  const char* help;
  std::function<void(SimOptions&, const std::string&)> apply;
};

const std::vector<Option>& options() {
  // Built on the first call and shared by later ones, so references and iterators into it stay
  // valid between calls.
  static const std::vector<Option> table = {
      {nullptr, nullptr, "Line", nullptr},
      {"--device", "PATH", "open this serial device at 4800 8N2 instead of making a pseudo-terminal",
       [](SimOptions& o, const std::string& v) { o.device = v; }},
      {"--link", "PATH", "keep a symlink here pointing at the pseudo-terminal (as /dev/serial/by-id does)",
       [](SimOptions& o, const std::string& v) { o.link = v; }},
      {nullptr, nullptr, "State (applied in the order given)", nullptr},
      {"--state", "FILE", "settings from a file: one key=value a line, keys as below with '_' (vfo_a_hz=7074000)",
       [](SimOptions& o, const std::string& v) { o.settings.emplace_back("", v); }},
      {"--meter", "CODE=VALUE", "a meter reading, code in hex: --meter F1=128",
       [](SimOptions& o, const std::string& v) {
         // Splits at the first '=': F1=128 becomes the key "meter_F1" with the value "128".
         // Neither half is checked here; they go to apply_setting when the options are applied.
         const auto eq = v.find('=');
         if (eq == std::string::npos) throw std::invalid_argument("--meter takes CODE=VALUE");
         o.settings.emplace_back("meter_" + v.substr(0, eq), v.substr(eq + 1));
       }},
      // The other state options are generated from the settings (see below).
      {nullptr, nullptr, "Timing", nullptr},
      {"--latency-ms", "MS", "processing time before each reply (default 10)",
       [](SimOptions& o, const std::string& v) { o.timing.latency_us = ms(v); }},
      {"--no-pacing", nullptr, "send reply bytes at once instead of at the line rate (2.3 ms a byte)",
       [](SimOptions& o, const std::string&) { o.paced = false; }},
      {"--keep-partial", nullptr,
       "never drop a partial command, however long the pause (by default it goes after 1 s without a byte)",
       [](SimOptions& o, const std::string&) { o.timing.partial_timeout_us = kKeepPartial; }},
      {"--seed", "N", "seed of the living S-meter and the garbage bursts (default 1)",
       [](SimOptions& o, const std::string& v) { o.seed = number(v, 0, INT64_MAX); }},
      {nullptr, nullptr, "Faults (reply faults hit every reply, or every N-th with --fault-every)", nullptr},
      {"--mute", nullptr, "send no reply", [](SimOptions& o, const std::string&) { o.faults.mute = true; }},
      {"--answer-first", "K", "send only the first K bytes of a reply",
       [](SimOptions& o, const std::string& v) { o.faults.answer_first = number(v, 0, 255); }},
      {"--stray-before", "HEX", "send these bytes ahead of a reply: --stray-before 55,AA",
       [](SimOptions& o, const std::string& v) { o.faults.stray_before = parse_hex_bytes(v); }},
      {"--stray-after", "HEX", "send these bytes behind a reply",
       [](SimOptions& o, const std::string& v) { o.faults.stray_after = parse_hex_bytes(v); }},
      {"--late-ms", "MS", "answer this much later than the latency",
       [](SimOptions& o, const std::string& v) { o.faults.late_us = ms(v); }},
      {"--fault-every", "N", "the reply faults above hit only every N-th reply (default 1)",
       [](SimOptions& o, const std::string& v) { o.faults.every = static_cast<uint32_t>(number(v, 1, 1'000'000)); }},
      {"--fault-cmd", "HEX", "the reply faults above hit only the replies to this command: --fault-cmd 00,00,00,01,FA",
       [](SimOptions& o, const std::string& v) {
         const std::vector<uint8_t> bytes = parse_hex_bytes(v);
         // The size must be checked before the copy below, which writes into a five-byte array
         // without checking bounds.
         if (bytes.size() != 5) throw std::invalid_argument("--fault-cmd takes the five bytes of a command");
         // The optional has to hold a value before the copy can write through it.
         o.faults.only_command = CommandBytes{};
         std::copy(bytes.begin(), bytes.end(), o.faults.only_command->begin());
       }},
      {"--drop-every", "N", "lose every N-th reply byte on the line",
       [](SimOptions& o, const std::string& v) { o.faults.drop_every = static_cast<uint32_t>(number(v, 1, 1'000'000)); }},
      {"--garbage-ms", "MS", "send bursts of random bytes at random moments, MS apart on average",
       [](SimOptions& o, const std::string& v) { o.faults.garbage_mean_us = ms(v); }},
      {"--garbage-max", "N", "longest garbage burst in bytes (default 8)",
       [](SimOptions& o, const std::string& v) { o.faults.garbage_max_bytes = static_cast<uint32_t>(number(v, 1, 4096)); }},
      {"--away-every-ms", "MS", "go away this often (a pseudo-terminal closes, and returns under a new path",
       [](SimOptions& o, const std::string& v) { o.faults.away_every_us = ms(v); }},
      {"--away-for-ms", "MS", "  that --link follows; a device only falls silent), for this long each time",
       [](SimOptions& o, const std::string& v) { o.faults.away_for_us = ms(v); }},
      {"--echo", nullptr, "put every byte received back on the line at once, as a one-wire interface does",
       [](SimOptions& o, const std::string&) { o.faults.echo = true; }},
      {nullptr, nullptr, "Log", nullptr},
      {"--log", "FILE", "write the log here instead of to stderr", [](SimOptions& o, const std::string& v) { o.log = v; }},
      {"--help", nullptr, "this text", [](SimOptions& o, const std::string&) { o.help = true; }},
  };
  return table;
}

// "vfo_a_hz" as "--vfo-a-hz".
std::string option_name(std::string_view key) {
  // The help text and the parser both build names here, which keeps the spelling shown and the
  // spelling accepted the same.
  std::string name = "--";
  for (char c : key) name += c == '_' ? '-' : c;
  return name;
}

void add_option(std::string& text, const std::string& name, const char* value, const std::string& help) {
  std::string left = "  " + name + (value ? std::string(" ") + value : "");
  // Pads the left part to column 26: "  --seed N" is 10 characters and gets 16 spaces. A longer
  // one grows by a single space, so it is never cut and never runs into the help text.
  left.resize(std::max<size_t>(left.size() + 1, 26), ' ');
  text += left + help + "\n";
}

}  // namespace

std::string sim_help_text() {
  std::string text =
      "Usage: mpsim [OPTION]...\n"
      "A simulated FT-1000MP transceiver for CAT software. It makes a pseudo-terminal, prints its\n"
      "path on the first line of standard output, and answers there as the radio would at 4800 baud,\n"
      "8N2: status update (00 00 00 03 10: both VFO records), operating data (00 00 00 02 10), read\n"
      "meter (CODE 00 00 00 F7), read flags (00 00 00 01 FA; with 00 instead of 01: three flag bytes\n"
      "and the radio ID 03 93), pacing (00 00 00 N 0E), set VFO-A / VFO-B frequency (4 BCD bytes, 0A /\n"
      "8A; 100 kHz to 30 MHz, anything else is ignored as the radio would), the message and\n"
      "contest-number functions (00 CODE 01 1B 70), PTT (00 00 00 01 0F on, 00 0F off), split\n"
      "(00 00 00 01 01 on, 00 01 off) and VFO-A's mode (00 00 00 MM 0C). Other commands get no answer.\n"
      "Commands are framed by count alone, five bytes each; a partial command that sees no further\n"
      "byte for a second is dropped (unless --keep-partial), so that one lost byte costs one command,\n"
      "not every one after it.\n"
      "The device may be closed and opened again by clients as often as they like. Every command\n"
      "received and every reply sent is logged, one line each: seconds since start, rx/tx, the hex\n"
      "bytes, and what they mean. SIGINT or SIGTERM end mpsim; the link is removed.\n";
  bool settings_listed = false;
  for (const Option& o : options()) {
    if (!o.name) {
      if (*o.help) text += std::string("\n") + o.help + ":\n";
      continue;
    }
    add_option(text, o.name, o.value, o.help);
    // Places the generated options right after --meter, inside the State section. Settings whose
    // keys start with "meter_" are left out, as --meter covers them. strcmp is needed because ==
    // would compare the pointers.
    if (std::strcmp(o.name, "--meter") == 0 && !settings_listed) {
      settings_listed = true;
      for (const auto& s : setting_list())
        if (s.key.substr(0, 6) != "meter_")
          add_option(text, option_name(s.key), std::string(s.value).c_str(), std::string(s.help));
    }
  }
  text +=
      "\nMeter codes: 00 main S, 01 sub S, 80 PO, 81 ALC, 83 IC, 84 VCC, 85 SWR, 86 MIC, 87 TUN,\n"
      "F1 CW pitch, F5 EDSP contour, F6 EDSP NR, F3 SHIFT, F4 WIDTH. The main S-meter wanders a\n"
      "little from read to read (--s-meter-jitter 0 holds it still).\n"
      "For fast tests: --latency-ms 0 --no-pacing.\n";
  return text;
}

// Starts from the defaults and handles arguments left to right. Repeating an option that sets a
// plain field keeps the last value, while state settings pile up in order. --help only sets a
// flag, so a bad argument after it still throws.
SimOptions parse_sim_options(int argc, const char* const* argv) {
  SimOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Captures i by reference: taking the value also moves the loop past it. The next argument is
    // taken whatever it looks like, even if it starts with "--".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    const auto& table = options();
    // Headings have a null name, and comparing a std::string with a null pointer is undefined, so
    // the name is tested first.
    const auto it = std::find_if(table.begin(), table.end(), [&](const Option& x) { return x.name && arg == x.name; });
    if (it != table.end()) {
      // value() runs only for options that take one; calling it for a flag such as --mute would
      // swallow the next argument.
      it->apply(o, it->value ? value() : std::string());
      continue;
    }
    bool is_setting = false;
    // Reached when the table has no match. "--vfo-a-hz 7074000" is stored as "vfo_a_hz" and
    // "7074000"; the value is not examined until it is applied.
    for (const auto& s : setting_list())
      if (s.key.substr(0, 6) != "meter_" && arg == option_name(s.key)) {
        o.settings.emplace_back(std::string(s.key), value());
        is_setting = true;
      }
    if (!is_setting) throw std::invalid_argument("unknown option " + arg);
  }
  return o;
}

void apply_sim_options(Ft1000mpModel& model, const SimOptions& o) {
  for (const auto& [key, value] : o.settings) {
    // An empty key is how --state marks its value as a file name. Because files and single
    // settings share one list, a setting given after a file overrides what the file set, and the
    // reverse.
    if (key.empty()) load_state_file(model.state(), value);
    else apply_setting(model.state(), key, value);
  }
  Timing timing = o.timing;
  // Pacing is a separate switch in the options, so the byte time is filled in here on a copy;
  // latency and partial timeout pass through unchanged.
  timing.byte_time_us = o.paced ? kLineByteUs : 0;
  model.set_timing(timing);
  // Throws std::invalid_argument for a combination the model rejects, such as an absence as long
  // as its period. State and timing have already been changed by then.
  model.set_faults(o.faults);
}

}  // namespace radio
