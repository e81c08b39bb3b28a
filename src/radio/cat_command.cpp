/*
 * Turns a five-byte frame into a typed CatCommand, and turns commands, function codes and
 * frequencies into words for the log. parse_command picks the kind from the last byte and fills
 * just the fields that kind uses; a frame it does not accept keeps Kind::Unknown and the default
 * fields. describe later reads the same fields back by kind, with the mode, function and frequency
 * helpers supplying the wording. Nothing here keeps state between calls.
 */
#include "radio/cat_command.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "radio/radio_state.h"

namespace radio {

namespace {

constexpr uint8_t kOpStatus = 0x10, kOpMeter = 0xF7, kOpFlags = 0xFA, kOpPacing = 0x0E, kOpVfoA = 0x0A,
                  kOpVfoB = 0x8A, kOpFunction = 0x70, kOpPtt = 0x0F, kOpSplit = 0x01, kOpMode = 0x0C;

// The sides as Hamlib's FT-1000MP backend reads them back (bit 7 set: CW-R, AM-sync, RTTY-U,
// PKT-FM), so that what a client sets is what it reads.
constexpr std::array<ModeSetting, 11> kModeSettings = {{
    {0x00, 0, std::nullopt, "LSB"},
    {0x01, 1, std::nullopt, "USB"},
    {0x02, 2, false, "CW"},
    {0x03, 2, true, "CW-R"},
    {0x04, 3, false, "AM"},
    {0x05, 3, true, "AM-sync"},
    {0x06, 4, std::nullopt, "FM"},
    {0x08, 5, false, "RTTY-L"},
    {0x09, 5, true, "RTTY-U"},
    {0x0A, 6, false, "PKT-L"},
    {0x0B, 6, true, "PKT-FM"},
}};

constexpr std::array<std::string_view, 10> kFunctionNames = {
    "message 0", "message 1", "message 2", "message 3", "CQ/ID message",
    "contest number", "decrement contest number", "increment contest number",
    "message playback w/o Tx", "write message into memory"};

}  // namespace

// Searched by code, not indexed: 0x07 is absent from the table, so code 0x08 sits at index 7.
std::optional<ModeSetting> mode_setting(uint8_t code) {
  for (const ModeSetting& m : kModeSettings)
    if (m.code == code) return m;
  return std::nullopt;
}

std::optional<uint32_t> decode_bcd_10hz(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
  uint32_t value = 0;
  // Most significant byte first, each adding two digits: 00 95 41 01 is taken as 01, 41, 95, 00
  // and gives 1, 141, 14195, 1419500, which is 14,195,000 Hz. The largest input, 99,999,999, still
  // fits 32 bits after the caller multiplies it by 10.
  for (uint8_t b : {p4, p3, p2, p1}) {
    const unsigned hi = b >> 4, lo = b & 0x0F;
    if (hi > 9 || lo > 9) return std::nullopt;
    value = value * 100 + hi * 10 + lo;
  }
  return value;
}

CatCommand parse_command(const CommandBytes& b) {
  CatCommand c;
  c.bytes = b;
  const bool zero_p123 = b[0] == 0 && b[1] == 0 && b[2] == 0;
  switch (b[4]) {
    case kOpStatus:
      if (zero_p123 && b[3] == 0x03) c.kind = CatCommand::Kind::StatusUpdate;
      if (zero_p123 && b[3] == 0x02) c.kind = CatCommand::Kind::OperatingData;
      break;
    case kOpMeter:
      c.kind = CatCommand::Kind::ReadMeter;
      c.meter_code = b[0];
      break;
    case kOpFlags:
      c.kind = CatCommand::Kind::ReadFlags;
      // Any P4 other than 00 asks for the six flag bytes, not just 01.
      c.with_id = b[3] == 0x00;
      break;
    case kOpPacing:
      c.kind = CatCommand::Kind::Pacing;
      c.pacing_ms = b[3];
      break;
    case kOpVfoA:
    case kOpVfoB: {
      c.kind = b[4] == kOpVfoA ? CatCommand::Kind::SetVfoA : CatCommand::Kind::SetVfoB;
      // A digit that is not decimal keeps the Set kind with an empty frequency, so the command is
      // logged and refused as a VFO command, not as an unknown one.
      if (auto tens = decode_bcd_10hz(b[0], b[1], b[2], b[3])) c.frequency_hz = *tens * 10;
      break;
    }
    case kOpFunction:
      // Bounding P2 by the table size means each accepted code has a name.
      if (b[0] == 0x00 && b[1] < kFunctionNames.size() && b[2] == 0x01 && b[3] == 0x1B) {
        c.kind = CatCommand::Kind::Function;
        c.function_code = b[1];
      }
      break;
    case kOpPtt:
    case kOpSplit:
      if (b[3] <= 1) {
        c.kind = b[4] == kOpPtt ? CatCommand::Kind::Ptt : CatCommand::Kind::Split;
        c.on = b[3] == 1;
      }
      break;
    case kOpMode:
      // The code is stored unchecked; describe and the model each look it up with mode_setting and
      // handle a miss.
      c.kind = CatCommand::Kind::SetMode;
      c.mode_code = b[3];
      break;
    default: break;
  }
  return c;
}

std::string function_name(uint8_t code) {
  return code < kFunctionNames.size() ? std::string(kFunctionNames[code]) : "unknown function";
}

std::string khz_text(int64_t hz) {
  char text[32];
  const int64_t tens = hz / 10;
  // The sign is printed apart from the digits because whole kHz can be zero: -50 Hz gives tens =
  // -5 and prints "-0.05 kHz". Digits below 10 Hz are cut, not rounded.
  std::snprintf(text, sizeof text, "%s%lld.%02lld kHz", tens < 0 ? "-" : "",
                static_cast<long long>((tens < 0 ? -tens : tens) / 100), static_cast<long long>((tens < 0 ? -tens : tens) % 100));
  return text;
}

std::string describe(const CatCommand& c) {
  using K = CatCommand::Kind;
  char text[64];
  switch (c.kind) {
    case K::StatusUpdate: return "status update (both VFO records)";
    case K::OperatingData: return "operating data (main VFO record)";
    case K::ReadMeter: {
      const auto index = meter_index(c.meter_code);
      // The string_view is copied into a std::string because %s needs a terminating null; the
      // temporary lives until snprintf returns.
      std::snprintf(text, sizeof text, "read meter %02X (%s)", c.meter_code,
                    index ? std::string(kMeters[*index].name).c_str() : "no such meter");
      return text;
    }
    case K::ReadFlags: return c.with_id ? "read flags and radio ID" : "read status flags";
    case K::Pacing:
      std::snprintf(text, sizeof text, "pacing %u ms between reply bytes", c.pacing_ms);
      return text;
    case K::SetVfoA:
    case K::SetVfoB: {
      const std::string vfo = c.kind == K::SetVfoA ? "set VFO-A " : "set VFO-B ";
      return vfo + (c.frequency_hz ? khz_text(*c.frequency_hz) : "(digits not decimal)");
    }
    case K::Function:
      std::snprintf(text, sizeof text, "function %u (%s)", c.function_code, function_name(c.function_code).c_str());
      return text;
    case K::Ptt: return c.on ? "PTT on (transmit)" : "PTT off";
    case K::Split: return c.on ? "split on" : "split off";
    case K::SetMode: {
      const auto m = mode_setting(c.mode_code);
      if (m) return std::string("set mode ") + m->name;
      std::snprintf(text, sizeof text, "set mode %02X (no such mode)", c.mode_code);
      return text;
    }
    case K::Unknown: break;
  }
  return "unknown command, ignored";
}

}  // namespace radio
