/*
 * Translates between the bytes of a VFO record and the mode names, clarifier offsets and filter
 * widths clients use. Modes are matched through kClientModes, whose entries point into the radio's
 * mode table.
 */
#include "rigctl/client_record.h"

#include "rigctl/names.h"

namespace rigctl {

namespace {

// Both are below any real width, so passband_hz skips them with a single test.
constexpr int kThru = 0, kUnknown = -1;
// By the 2nd and the 3rd IF filter code, as the VFO panel names them.
constexpr std::array<int, 8> kSecondIfHz = {kThru, 2400, 2000, 500, 250, kUnknown, kUnknown, kUnknown};
constexpr std::array<int, 8> kThirdIfHz = {6000, 2400, 2000, 500, 250, kUnknown, kUnknown, kUnknown};
constexpr int kFmFilterHz = 8000;
constexpr const cat::ModeCommandParameter* kFm = detail::radio_mode("FM");

}  // namespace

int clarifier_hz(const cat::VfoRecordBytes& r, uint8_t on_bit) {
  const cat::VfoRecordView view(r);
  if ((view.vfo_flags() & on_bit) == 0) return 0;
  return static_cast<int>(view.clarifier_hz());
}

const ClientMode* find_mode(std::string_view name) {
  for (const ClientMode& m : kClientModes)
    if (same_name(m.name, name)) return &m;
  return nullptr;
}

const ClientMode* record_mode(const cat::VfoRecordBytes& r) {
  const cat::VfoRecordView view(r);
  const cat::ModeCommandParameter* radio = cat::record_mode(view.mode_number(), view.other_side());
  // Compares addresses, not names, so cat::record_mode has to return an entry of the same table
  // that kClientModes points into.
  for (const ClientMode& m : kClientModes)
    if (radio != nullptr && m.radio == radio) return &m;
  return nullptr;
}

void set_mode(cat::VfoRecordBytes& r, const ClientMode& mode) {
  cat::set_mode(r, mode.radio->mode_number,
                mode.radio->other_side.value_or(cat::VfoRecordView(r).other_side()));
}

int passband_hz(const cat::VfoRecordBytes& r, const ClientMode& mode) {
  if (mode.radio->mode_number == kFm->mode_number) return kFmFilterHz;
  const cat::VfoRecordView view(r);
  int narrowest = 0;
  // Widths of 2400 and 500 give 500; a straight-through second filter with a 6000 third gives
  // 6000. The codes index eight-entry tables and must stay within 0 to 7.
  for (int width : {kSecondIfHz[view.second_if_code()], kThirdIfHz[view.third_if_code()]})
    if (width > 0 && (narrowest == 0 || width < narrowest)) narrowest = width;
  return narrowest;
}

}  // namespace rigctl
