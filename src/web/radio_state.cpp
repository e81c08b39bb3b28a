/*
 * Copies a radio view into a plain state value and turns such a value into JSON text. The state
 * holds confirmation times rather than ages; ages are worked out when the text is made, from the
 * time the caller passes. Missing readings and items never confirmed come out as null. Meters keep
 * the order of the meter table in both steps, and their confirmation times start at kFirstMeter.
 */
#include "web/radio_state.h"

#include <nlohmann/json.hpp>

#include "cat/modes.h"

namespace web {

namespace {

using nlohmann::json;

// A confirmation later than `now_us` gives 0, where the unsigned subtraction would wrap to a huge
// age. Confirmed at 1000000 and asked at 3500999 gives 2500 ms, rounded down.
json age_ms(const std::optional<uint64_t>& confirmed_us, uint64_t now_us) {
  if (!confirmed_us) return nullptr;
  return (now_us > *confirmed_us ? now_us - *confirmed_us : 0) / 1000;
}

json vfo_json(const std::optional<cat::VfoRecordBytes>& record, const json& age) {
  if (!record) return nullptr;
  const cat::VfoRecordView r(*record);
  // The name depends on the number and the side together; a pair without an entry gives null here
  // and an empty name below.
  const cat::ModeCommandParameter* mode = cat::record_mode(r.mode_number(), r.other_side());
  return {
      {"frequency_hz", r.frequency_hz()},
      {"mode", mode ? std::string(mode->name) : std::string()},
      {"clarifier_hz", r.clarifier_hz()},
      {"clarifier", r.rx_clarifier_on() || r.tx_clarifier_on()},
      {"flags",
       {{"mode_on", r.mode_on()},
        {"other_side", r.other_side()},
        {"rx_clarifier", r.rx_clarifier_on()},
        {"tx_clarifier", r.tx_clarifier_on()}}},
      {"antenna_code", r.antenna_code()},
      {"shift_code", r.shift_code()},
      {"second_if_code", r.second_if_code()},
      {"third_if_code", r.third_if_code()},
      {"age_ms", age},
  };
}

// Two digits for any byte, the high half first: 0x0A gives "0A".
std::string hex_code(uint8_t code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[code >> 4], kDigits[code & 0x0F]};
}

}  // namespace

RadioState radio_state(const rigctl::RadioView& view) {
  RadioState s;
  s.answering = view.answering();
  s.vfo_a = view.vfo(cat::Vfo::A);
  s.vfo_b = view.vfo(cat::Vfo::B);
  for (size_t i = 0; i < cat::MeterTable.size(); ++i) s.meters[i] = view.meter(cat::MeterTable[i].code);
  s.flags = view.flags();
  for (rigctl::Item item = 0; item < rigctl::kItemCount; ++item)
    s.confirmed_us[item] = view.confirmed_at(item);
  return s;
}

std::string radio_json(const RadioState& s, const std::string& notice, uint64_t now_us, uint64_t unix_ms) {
  // Both VFOs are confirmed as one item, so they share this age.
  const json vfo_age = age_ms(s.confirmed_us[rigctl::kVfoItem], now_us);
  json meters = json::array();
  for (size_t i = 0; i < cat::MeterTable.size(); ++i) {
    meters.push_back({{"name", cat::MeterTable[i].name},
                      {"code", hex_code(cat::MeterTable[i].code)},
                      {"raw", s.meters[i] ? json(*s.meters[i]) : json(nullptr)},
                      {"age_ms", age_ms(s.confirmed_us[rigctl::kFirstMeter + i], now_us)}});
  }
  // Stays null while no flags are known, so that a reader can tell this from flags that are all
  // off.
  json flags = nullptr;
  if (s.flags) {
    flags = json::object();
    for (const cat::StatusFlag& f : cat::StatusFlagTable)
      flags[std::string(f.name)] = cat::flag_set(*s.flags, f);
  }
  const json out = {
      {"time_ms", unix_ms},
      {"answering", s.answering},
      {"notice", notice},
      {"vfo_a", vfo_json(s.vfo_a, vfo_age)},
      {"vfo_b", vfo_json(s.vfo_b, vfo_age)},
      {"meters", meters},
      {"flags", flags},
      {"flags_age_ms", age_ms(s.confirmed_us[rigctl::kFlagsItem], now_us)},
      {"fresh_ms", kFreshMs},
  };
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace web
