/*
 * Turns "key=value" text into changes to a RadioState. A line from a stream goes through
 * read_state, which splits it at the first '=' and hands both halves to apply_setting; that deals
 * with the meter keys itself and looks the rest up in one static table, whose entries parse the
 * value and store it. The help list comes from the same table, so a new row is both accepted and
 * listed. Settings take effect at once and in order: a later one overwrites what it shares with an
 * earlier one, and those before a failing one stay applied.
 */
#include "radio/state_settings.h"

#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace radio {

namespace {

// The result points into the caller's text, which must outlive it. The casts matter because
// std::isspace is undefined for a negative char.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

void set_hz(VfoRecord& r, std::string_view value) {
  // The upper limit keeps the step count inside int32_t: 1,000,000,000 Hz is 1,600,000,000 steps,
  // below 2,147,483,647.
  r.set_frequency_hz(static_cast<uint32_t>(parse_number(value, 0, 1'000'000'000)));
}

void set_mode(VfoRecord& r, std::string_view value) {
  const auto mode = parse_mode(value);
  if (!mode) throw std::invalid_argument("mode: LSB, USB, CW, AM, FM, RTTY, PKT or 0 to 7");
  r.set_mode_number(*mode);
}

void set_record(VfoRecord& r, std::string_view value) {
  const auto bytes = parse_hex_bytes(value);
  // Checked before the copy, which would otherwise run past the record's fixed array. All 16 bytes
  // are replaced, so a record given after a mode or frequency for the same VFO overrides it.
  if (bytes.size() != VfoRecord::kSize) throw std::invalid_argument("a VFO record is 16 bytes");
  std::copy(bytes.begin(), bytes.end(), r.bytes.begin());
}

struct Setting {
  std::string_view key;
  std::string_view value;
  std::string_view help;
  // Empty in a row that exists only for the help list; apply_setting tests for this, as calling an
  // empty std::function throws.
  std::function<void(RadioState&, std::string_view)> apply;
};

// Built on the first call and kept for the whole run, so views handed out by setting_list stay
// valid. The array size must follow the rows: with too large a count the help would end in blank
// entries.
const std::array<Setting, 11>& settings() {
  static const std::array<Setting, 11> table = {{
      {"vfo_a_hz", "HZ", "VFO A frequency in Hz (default 14195000)", [](RadioState& s, std::string_view v) { set_hz(s.vfo_a, v); }},
      {"vfo_b_hz", "HZ", "VFO B frequency in Hz (default 7050000)", [](RadioState& s, std::string_view v) { set_hz(s.vfo_b, v); }},
      {"mode_a", "MODE", "VFO A mode: LSB USB CW AM FM RTTY PKT, or 0-7 (default USB)", [](RadioState& s, std::string_view v) { set_mode(s.vfo_a, v); }},
      {"mode_b", "MODE", "VFO B mode (default LSB)", [](RadioState& s, std::string_view v) { set_mode(s.vfo_b, v); }},
      {"record_a", "HEX", "the whole VFO A record, 16 hex bytes", [](RadioState& s, std::string_view v) { set_record(s.vfo_a, v); }},
      {"record_b", "HEX", "the whole VFO B record, 16 hex bytes", [](RadioState& s, std::string_view v) { set_record(s.vfo_b, v); }},
      {"meter_CC", "VALUE", "reading 0-255 of meter code CC (hex), e.g. meter_F1=128", nullptr},
      {"flags", "HEX", "the 6 status flag bytes, e.g. 08,20,10,00,00,00", [](RadioState& s, std::string_view v) {
         const auto bytes = parse_hex_bytes(v);
         if (bytes.size() != s.flags.size()) throw std::invalid_argument("flags are 6 bytes");
         std::copy(bytes.begin(), bytes.end(), s.flags.begin());
       }},
      {"s_meter_jitter", "N", "how far the main S-meter wanders either way, 0-64 (default 4; 0: still)", [](RadioState& s, std::string_view v) {
         s.s_meter_jitter = static_cast<uint8_t>(parse_number(v, 0, 64));
       }},
      {"contest_number", "N", "the contest number, 1-9999 (default 1)", [](RadioState& s, std::string_view v) {
         s.contest_number = static_cast<int>(parse_number(v, kContestNumberMin, kContestNumberMax));
       }},
      {"pacing_ms", "MS", "pause between reply bytes, as the pacing command sets it (default 0)", [](RadioState& s, std::string_view v) {
         s.pacing_ms = static_cast<uint8_t>(parse_number(v, 0, 255));
       }},
  }};
  return table;
}

}  // namespace

// Separators are dropped before the digits are paired, so "08 2 0" reads as 08 20. Empty text
// gives no bytes and no error, which is why callers check the count.
std::vector<uint8_t> parse_hex_bytes(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    else if (c != ' ' && c != ',' && c != ':' && c != '\t') throw std::invalid_argument("not a hex digit: '" + std::string(1, c) + "'");
  }
  if (digits.size() % 2 != 0) throw std::invalid_argument("hex bytes need two digits each");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

int64_t parse_number(std::string_view text, int64_t lo, int64_t hi) {
  text = trim(text);
  int base = 10;
  // Needs at least one digit after the prefix: a bare "0x" stays decimal, stops at the 'x' and is
  // refused below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops quietly at the first character it cannot use, so the end test is what refuses
  // "14MHz". A value too big for int64_t is reported here too, as not a number.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    throw std::invalid_argument("not a number: '" + std::string(text) + "'");
  // Callers narrow the result to uint8_t or similar, relying on this check to keep the value from
  // wrapping.
  if (value < lo || value > hi)
    throw std::invalid_argument(std::to_string(value) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  return value;
}

void apply_setting(RadioState& state, std::string_view key, std::string_view value) {
  key = trim(key);
  value = trim(value);
  // Meter keys carry their code in the name, so they are handled before the table: "meter_F1"
  // gives code F1, which meter_index must know before state.meter is asked for it.
  if (key.substr(0, 6) == "meter_") {
    const auto code = parse_hex_bytes(key.substr(6));
    if (code.size() != 1 || !meter_index(code[0])) throw std::invalid_argument("no meter code '" + std::string(key.substr(6)) + "'");
    state.meter(code[0]) = static_cast<uint8_t>(parse_number(value, 0, 255));
    return;
  }
  for (const auto& s : settings())
    if (s.key == key && s.apply) return s.apply(state, value);
  throw std::invalid_argument("unknown setting '" + std::string(key) + "'");
}

void read_state(RadioState& state, std::istream& in, const std::string& name) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Trimming also removes the carriage return of a CRLF file and lets a '#' stand after leading
    // blanks. The view is good only until the next getline.
    const std::string_view text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    const auto eq = text.find('=');
    try {
      if (eq == std::string_view::npos) throw std::invalid_argument("expected key=value");
      apply_setting(state, text.substr(0, eq), text.substr(eq + 1));
    } catch (const std::invalid_argument& e) {
      // Changes the exception type as well as the text, so callers of read_state catch
      // std::runtime_error for a bad line.
      throw std::runtime_error(name + ":" + std::to_string(number) + ": " + e.what());
    }
  }
}

void load_state_file(RadioState& state, const std::string& path) {
  std::ifstream in(path);
  // Without this test a file that cannot be opened would pass for an empty one.
  if (!in) throw std::runtime_error(path + ": cannot open");
  read_state(state, in, path);
}

std::vector<SettingInfo> setting_list() {
  std::vector<SettingInfo> list;
  for (const auto& s : settings()) list.push_back({s.key, s.value, s.help});
  return list;
}

}  // namespace radio
