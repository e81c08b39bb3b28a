#include "flrig/methods.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "cat/modes.h"
#include "cat/vfo_record.h"
#include "flrig/modes.h"
#include "rigctl/levels.h"

namespace flrig {

namespace {

using rigctl::Vfo;
using Params = xmlrpc_c::paramList;
using Kind = Outcome::Kind;

// The radio's name as its users' programs show it, and the version of the door whose methods
// are served here: Hamlib picks the calls it makes by it.
constexpr std::string_view kRadioName = "FT-1000MP", kVersion = "1.4.7";
// The radio tunes 100 kHz to 30 MHz, in 10 Hz steps.
constexpr uint32_t kLowest10Hz = 10'000, kHighest10Hz = 3'000'000;
constexpr uint8_t kMainSMeter = 0x00;

Outcome value(const xmlrpc_c::value& v) { return {Kind::Value, v, 0, {}}; }
Outcome text(std::string_view s) { return value(xmlrpc_c::value_string(std::string(s))); }
Outcome number(int n) { return value(xmlrpc_c::value_int(n)); }
Outcome fault(int code, std::string why) { return {Kind::Fault, {}, code, std::move(why)}; }
Outcome wait() { return {}; }
Outcome not_available() { return fault(kNotAvailable, "not available on this radio"); }
Outcome bad_params() { return fault(kBadParams, "wrong parameters"); }
Outcome not_answering() { return fault(kNotAnswering, "the radio is not answering"); }

cat::VfoRecordView view_of(const cat::VfoRecordBytes& record) { return cat::VfoRecordView(record); }

// --- reads -------------------------------------------------------------------------------

// Empty when the radio has confirmed the item lately; else the call waits or faults.
std::optional<Outcome> unconfirmed(Caller& k, rigctl::Item item) {
  switch (k.view.need(item, k.asked_us, k.now_us)) {
    case rigctl::Need::Ready: return std::nullopt;
    case rigctl::Need::Wait: return wait();
    case rigctl::Need::Timeout: break;
  }
  return not_answering();
}

template <Vfo vfo>
Outcome get_frequency(Caller& k, const Params&) {
  if (auto no = unconfirmed(k, rigctl::kVfoItem)) return *no;
  return text(std::to_string(view_of(*k.view.vfo(vfo)).frequency_hz()));
}

std::optional<std::string_view> record_mode_name(const cat::VfoRecordBytes& record) {
  const auto view = view_of(record);
  const cat::ModeCommandParameter* mode = cat::record_mode(view.mode_number(), view.other_side());
  return mode ? mode_name(mode->parameter) : std::nullopt;
}

template <Vfo vfo>
Outcome get_mode(Caller& k, const Params&) {
  if (auto no = unconfirmed(k, rigctl::kVfoItem)) return *no;
  const auto name = record_mode_name(*k.view.vfo(vfo));
  return name ? text(*name) : not_available();
}

Outcome get_sideband(Caller& k, const Params&) {
  if (auto no = unconfirmed(k, rigctl::kVfoItem)) return *no;
  const auto name = record_mode_name(*k.view.vfo(Vfo::A));
  return name ? text(sideband(*name)) : not_available();
}

// The narrower IF filter: the radio has one passband. An array of that one value, where the
// clients' own servers add an empty second: Hamlib takes the second when there are two, and
// reads xmlrpc-c's empty string as no number.
template <Vfo vfo>
Outcome get_bandwidth(Caller& k, const Params&) {
  if (auto no = unconfirmed(k, rigctl::kVfoItem)) return *no;
  const auto record = *k.view.vfo(vfo);
  const rigctl::ClientMode* mode = rigctl::record_mode(record);
  if (!mode) return not_available();
  const std::vector<xmlrpc_c::value> one = {xmlrpc_c::value_string(std::to_string(rigctl::passband_hz(record, *mode)))};
  return value(xmlrpc_c::value_array(one));
}

Outcome get_flag(Caller& k, const cat::StatusFlag& bit) {
  if (auto no = unconfirmed(k, rigctl::kFlagsItem)) return *no;
  return number(cat::flag_set(*k.view.flags(), bit) ? 1 : 0);
}
Outcome get_split(Caller& k, const Params&) { return get_flag(k, cat::kSplitFlag); }
Outcome get_ptt(Caller& k, const Params&) { return get_flag(k, cat::kTxFlag); }

// 0 to 100 with S9 at 50: S0 (-54 dB) to S9 over the lower half, S9 to +60 dB over the upper.
Outcome get_smeter(Caller& k, const Params&) {
  if (auto no = unconfirmed(k, *rigctl::meter_item(kMainSMeter))) return *no;
  const int db = rigctl::strength_db(*k.view.meter(kMainSMeter));
  const int scaled = db <= 0 ? 50 + db * 50 / 54 : 50 + db * 50 / 60;
  return text(std::to_string(std::clamp(scaled, 0, 100)));
}

// The radio's main VFO is VFO A whatever a client selects: it cannot swap them by CAT.
Outcome get_ab(Caller&, const Params&) { return text("A"); }
Outcome get_xcvr(Caller&, const Params&) { return text(kRadioName); }
Outcome get_version(Caller&, const Params&) { return text(kVersion); }

Outcome get_modes(Caller&, const Params&) {
  std::vector<xmlrpc_c::value> names;
  for (const ModeName& m : kModeNames) names.push_back(xmlrpc_c::value_string(std::string(m.name)));
  return value(xmlrpc_c::value_array(names));
}

Outcome list_methods(Caller&, const Params&) {
  std::vector<xmlrpc_c::value> names;
  for (std::string_view name : method_names()) names.push_back(xmlrpc_c::value_string(std::string(name)));
  return value(xmlrpc_c::value_array(names));
}

// --- writes ------------------------------------------------------------------------------

// A write is answered once it has left for the radio; the first try queues it.
template <typename Send>
Outcome written(Caller& k, Send send) {
  if (!k.ticket) {
    k.ticket = send();
    if (!k.ticket) return not_answering();
  }
  const rigctl::WriteState state = k.view.write_state(*k.ticket, k.now_us);
  if (state == rigctl::WriteState::Waiting) return wait();
  k.ticket.reset();
  return state == rigctl::WriteState::Sent ? number(0) : fault(kNotAnswering, "the radio did not take it in time");
}

// One parameter, of one of the types.
bool one_of(const Params& p, std::initializer_list<xmlrpc_c::value::type_t> types) {
  if (p.size() != 1) return false;
  for (auto t : types)
    if (p[0].type() == t) return true;
  return false;
}

// Hz, rounded to the radio's 10 Hz as the rig-control door does (14074055 -> 14074060).
std::optional<uint32_t> frequency_10hz(const Params& p) {
  if (!one_of(p, {xmlrpc_c::value::TYPE_DOUBLE, xmlrpc_c::value::TYPE_INT})) return std::nullopt;
  const double hz = p[0].type() == xmlrpc_c::value::TYPE_INT ? static_cast<int>(xmlrpc_c::value_int(p[0]))
                                                               : static_cast<double>(xmlrpc_c::value_double(p[0]));
  if (!std::isfinite(hz)) return std::nullopt;
  const double tens = std::round(hz / 10);
  if (tens < kLowest10Hz || tens > kHighest10Hz) return std::nullopt;
  return static_cast<uint32_t>(tens);
}

// 0 or 1, as an int (or a boolean).
std::optional<bool> switch_value(const Params& p) {
  if (!one_of(p, {xmlrpc_c::value::TYPE_INT, xmlrpc_c::value::TYPE_BOOLEAN})) return std::nullopt;
  if (p[0].type() == xmlrpc_c::value::TYPE_BOOLEAN) return static_cast<bool>(xmlrpc_c::value_boolean(p[0]));
  const int n = xmlrpc_c::value_int(p[0]);
  if (n != 0 && n != 1) return std::nullopt;
  return n == 1;
}

template <Vfo vfo>
Outcome set_frequency(Caller& k, const Params& p) {
  const auto tens = frequency_10hz(p);
  if (!tens) return bad_params();
  return written(k, [&] { return k.view.write_frequency(vfo, *tens, k.now_us); });
}

// The mode command sets the main VFO's mode only: VFO B's can be confirmed, not changed.
template <Vfo vfo>
Outcome set_mode(Caller& k, const Params& p) {
  if (!one_of(p, {xmlrpc_c::value::TYPE_STRING})) return bad_params();
  const ModeName* name = find_mode_name(static_cast<std::string>(xmlrpc_c::value_string(p[0])));
  if (!name) return bad_params();
  if (!name->parameter) return not_available();
  if (vfo == Vfo::B) {
    if (auto no = unconfirmed(k, rigctl::kVfoItem)) return *no;
    return record_mode_name(*k.view.vfo(Vfo::B)) == name->name ? number(0) : not_available();
  }
  const auto* mode = std::find_if(rigctl::kClientModes.begin(), rigctl::kClientModes.end(),
                                  [&](const rigctl::ClientMode& m) { return m.radio->parameter == *name->parameter; });
  return written(k, [&] { return k.view.write_mode(*mode, k.now_us); });
}

Outcome set_split(Caller& k, const Params& p) {
  const auto on = switch_value(p);
  if (!on) return bad_params();
  return written(k, [&] { return k.view.write_split(*on, k.now_us); });
}

Outcome set_ptt(Caller& k, const Params& p) {
  const auto on = switch_value(p);
  if (!on) return bad_params();
  Outcome out = written(k, [&] { return k.view.write_ptt(*on, k.now_us); });
  if (out.kind == Kind::Value) *on ? k.view.keyed_by(k.owner) : k.view.unkeyed();
  return out;
}

// VFO A is already the main VFO; the radio cannot make VFO B the main one by CAT.
Outcome set_ab(Caller&, const Params& p) {
  if (!one_of(p, {xmlrpc_c::value::TYPE_STRING})) return bad_params();
  const std::string which = xmlrpc_c::value_string(p[0]);
  if (which == "A") return number(0);
  return which == "B" ? not_available() : bad_params();
}

Outcome refused(Caller&, const Params&) { return not_available(); }

constexpr std::array<MethodInfo, 35> kMethods = {{
    {"system.listMethods", list_methods},
    {"main.get_version", get_version},
    {"rig.get_xcvr", get_xcvr},
    {"rig.get_modes", get_modes},
    {"rig.get_AB", get_ab},
    {"rig.set_AB", set_ab},
    {"rig.get_vfo", get_frequency<Vfo::A>},
    {"rig.get_vfoA", get_frequency<Vfo::A>},
    {"rig.get_vfoB", get_frequency<Vfo::B>},
    {"rig.set_vfo", set_frequency<Vfo::A>},
    {"rig.set_vfoA", set_frequency<Vfo::A>},
    {"rig.set_vfoB", set_frequency<Vfo::B>},
    {"rig.get_mode", get_mode<Vfo::A>},
    {"rig.get_modeA", get_mode<Vfo::A>},
    {"rig.get_modeB", get_mode<Vfo::B>},
    {"rig.set_mode", set_mode<Vfo::A>},
    {"rig.set_modeA", set_mode<Vfo::A>},
    {"rig.set_modeB", set_mode<Vfo::B>},
    {"rig.get_sideband", get_sideband},
    {"rig.get_bw", get_bandwidth<Vfo::A>},
    {"rig.get_bwA", get_bandwidth<Vfo::A>},
    {"rig.get_bwB", get_bandwidth<Vfo::B>},
    {"rig.get_split", get_split},
    {"rig.set_split", set_split},
    {"rig.get_ptt", get_ptt},
    {"rig.set_ptt", set_ptt},
    {"rig.get_smeter", get_smeter},
    // Asked for by the clients, not something this radio does by CAT: a fault, not a made-up value.
    {"rig.set_bw", refused},
    {"rig.set_bwA", refused},
    {"rig.set_bwB", refused},
    {"rig.get_bws", refused},
    {"rig.get_notch", refused},
    {"rig.cwio_get_wpm", refused},
    {"rig.get_pwrmeter_scale", refused},
    {"rig.get_pwrmeter", refused},
}};

}  // namespace

const MethodInfo* find_method(std::string_view name) {
  for (const MethodInfo& m : kMethods)
    if (m.name == name) return &m;
  return nullptr;
}

std::vector<std::string_view> method_names() {
  std::vector<std::string_view> names;
  for (const MethodInfo& m : kMethods)
    if (m.method != refused) names.push_back(m.name);
  return names;
}

}  // namespace flrig
