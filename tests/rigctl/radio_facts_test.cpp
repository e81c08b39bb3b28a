// How the server reads the radio's replies and writes its commands. The expected texts are
// what the reference server (rigctld -m 1024 on mpsim) printed for the same bytes.
#include <gtest/gtest.h>

#include "rigctl/cat_writes.h"
#include "rigctl/levels.h"
#include "rigctl/vfo_record.h"

namespace {

using rigctl::VfoRecord;

VfoRecord record(uint32_t raw_frequency, uint8_t mode_byte, uint8_t filter_byte) {
  VfoRecord r{};
  for (size_t i = 0; i < 4; ++i) r[1 + i] = static_cast<uint8_t>(raw_frequency >> (24 - 8 * i));
  r[7] = mode_byte;
  r[8] = filter_byte;
  return r;
}

TEST(VfoRecord, FrequencyInWholeHertzFromSteps) {
  EXPECT_EQ(rigctl::frequency_hz(record(0x015A8EC0, 1, 0x11)), 14'195'000);
  EXPECT_EQ(rigctl::frequency_hz(record(0x015A8EC7, 1, 0x11)), 14'195'004);  // 7 steps: 4.375 Hz
  EXPECT_EQ(rigctl::frequency_hz(record(0x00AC1E80, 0, 0x11)), 7'050'000);

  VfoRecord r = record(0x015A8EC7, 1, 0x11);
  rigctl::set_frequency_10hz(r, 1'407'406);
  EXPECT_EQ(rigctl::frequency_hz(r), 14'074'060);
  EXPECT_EQ(r[7], 1);
}

struct ModeCase {
  uint8_t mode_byte, filter_byte;
  const char* name;  // nullptr: no mode
  int passband_hz;
};

TEST(VfoRecord, ModeFromTheModeByteAndTheOtherSideBit) {
  const ModeCase cases[] = {
      {0x00, 0x11, "LSB", 2400},    {0x01, 0x91, "USB", 2400},   {0x81, 0x11, "USB", 2400},
      {0x02, 0x11, "CWR", 2400},    {0x02, 0x91, "CW", 2400},    {0x03, 0x11, "AM", 2400},
      {0x03, 0x91, "SAL", 2400},    {0x04, 0x33, "FM", 8000},    {0x05, 0x11, "RTTY", 2400},
      {0x05, 0x91, "RTTYR", 2400},  {0x06, 0x11, "PKTLSB", 2400}, {0x06, 0x91, "PKTFM", 2400},
      {0x07, 0x11, nullptr, 0},
      // The narrower of the two IF filters; thru at the 2nd IF leaves the 3rd's.
      {0x01, 0x00, "USB", 6000},    {0x01, 0x03, "USB", 500},    {0x01, 0x24, "USB", 250},
      {0x01, 0x31, "USB", 500},     {0x01, 0x10, "USB", 2400},   {0x01, 0x55, "USB", 0},
  };
  for (const auto& c : cases) {
    const VfoRecord r = record(0x015A8EC0, c.mode_byte, c.filter_byte);
    const rigctl::ModeInfo* mode = rigctl::record_mode(r);
    if (!c.name) {
      EXPECT_EQ(mode, nullptr);
      continue;
    }
    ASSERT_NE(mode, nullptr) << c.name;
    EXPECT_EQ(mode->name, c.name);
    EXPECT_EQ(rigctl::passband_hz(r, *mode), c.passband_hz) << c.name << " filter " << int{c.filter_byte};
  }
}

TEST(VfoRecord, EveryModeSetReadsBackAndKeepsTheFilters) {
  for (const rigctl::ModeInfo& m : rigctl::kModes) {
    VfoRecord r = record(0x015A8EC0, 0x05, 0x91);
    rigctl::set_mode(r, m);
    EXPECT_EQ(rigctl::record_mode(r), &m) << m.name;
    EXPECT_EQ(r[8] & 0x7F, 0x11) << m.name;
  }
  EXPECT_EQ(rigctl::find_mode("pktlsb"), rigctl::find_mode("PKTLSB"));
  EXPECT_EQ(rigctl::find_mode("PKTUSB"), nullptr);  // the radio's packet mode is LSB or FM
}

TEST(CatWrites, TheRadiosOwnCommands) {
  using rigctl::CatCommand;
  EXPECT_EQ(rigctl::set_frequency_command(rigctl::Vfo::A, 1'419'500), (CatCommand{0x00, 0x95, 0x41, 0x01, 0x0A}));
  EXPECT_EQ(rigctl::set_frequency_command(rigctl::Vfo::B, 705'000), (CatCommand{0x00, 0x50, 0x70, 0x00, 0x8A}));
  EXPECT_EQ(rigctl::set_frequency_command(rigctl::Vfo::A, 2'999'999), (CatCommand{0x99, 0x99, 0x99, 0x02, 0x0A}));
  EXPECT_EQ(rigctl::ptt_command(true), (CatCommand{0, 0, 0, 1, 0x0F}));
  EXPECT_EQ(rigctl::ptt_command(false), (CatCommand{0, 0, 0, 0, 0x0F}));
  EXPECT_EQ(rigctl::split_command(true), (CatCommand{0, 0, 0, 1, 0x01}));
  EXPECT_EQ(rigctl::mode_command(rigctl::find_mode("CW")->set_code), (CatCommand{0, 0, 0, 3, 0x0C}));
  EXPECT_EQ(rigctl::mode_command(rigctl::find_mode("PKTFM")->set_code), (CatCommand{0, 0, 0, 0x0B, 0x0C}));
}

TEST(Levels, StrengthFollowsTheCalibrationAroundItsCorners) {
  const std::pair<uint8_t, int> cases[] = {{0, -60},  {1, -59},  {16, -54}, {17, -48}, {32, -42},
                                           {96, -20}, {137, -5}, {157, 0},  {160, 0},  {161, 0},
                                           {162, 1},  {240, 50}, {254, 59}, {255, 60}};
  for (const auto& [raw, db] : cases) EXPECT_EQ(rigctl::strength_db(raw), db) << "raw " << int{raw};
}

TEST(Levels, ValuesAsTheReferencePrintsThem) {
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("STRENGTH"), 96), "-20");
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("rawstr"), 96), "96");
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("SWR"), 96), "0.376471");
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("ALC"), 0), "0.000000");
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("RFPOWER"), 255), "1.000000");
  EXPECT_EQ(rigctl::find_level("RFPOWER")->meter_code, 0x80);
  EXPECT_EQ(rigctl::find_level("AF"), nullptr);
}

}  // namespace
