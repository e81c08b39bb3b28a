// How the server reads the radio's replies and writes its commands. The expected texts are
// what the reference server (rigctld -m 1024 on mpsim) printed for the same bytes.
#include <gtest/gtest.h>

#include "cat/commands.h"
#include "rigctl/client_record.h"
#include "rigctl/levels.h"

namespace {

using cat::VfoRecordBytes;

// Fills only the bytes these tests need: the frequency in bytes 1 to 4, most significant first
// (0x015A8EC0 becomes 01 5A 8E C0), the mode in byte 7 and the filters in byte 8. The rest stay
// zero.
VfoRecordBytes record(uint32_t raw_frequency, uint8_t mode_byte, uint8_t filter_byte) {
  VfoRecordBytes r{};
  for (size_t i = 0; i < 4; ++i) r[1 + i] = static_cast<uint8_t>(raw_frequency >> (24 - 8 * i));
  r[7] = mode_byte;
  r[8] = filter_byte;
  return r;
}

TEST(VfoRecord, FrequencyInWholeHertzFromSteps) {
  // 0x015A8EC0 is 22,712,000 steps of 0.625 Hz, exactly 14,195,000 Hz.
  EXPECT_EQ(cat::VfoRecordView(record(0x015A8EC0, 1, 0x11)).frequency_hz(), 14'195'000);
  EXPECT_EQ(cat::VfoRecordView(record(0x015A8EC7, 1, 0x11)).frequency_hz(), 14'195'004);  // 7 steps: 4.375 Hz
  EXPECT_EQ(cat::VfoRecordView(record(0x00AC1E80, 0, 0x11)).frequency_hz(), 7'050'000);

  // Starts between whole hertz; 1,407,406 tens of hertz are exactly 22,518,496 steps, so the new
  // frequency reads back without loss, and the mode byte must survive the write.
  VfoRecordBytes r = record(0x015A8EC7, 1, 0x11);
  cat::set_frequency_10hz(r, 1'407'406);
  EXPECT_EQ(cat::VfoRecordView(r).frequency_hz(), 14'074'060);
  EXPECT_EQ(r[7], 1);
}

struct ModeCase {
  uint8_t mode_byte, filter_byte;
  const char* name;  // nullptr: no mode
  int passband_hz;
};

TEST(VfoRecord, ModeFromTheModeByteAndTheOtherSideBit) {
  // Bit 0x80 of the filter byte picks the other side: mode 0x02 is CWR with 0x11 and CW with 0x91,
  // while USB stays USB either way. The two hex digits below that bit each choose a filter: 0x31
  // pairs 500 Hz with 2400 Hz and gives 500. FM gives 8000 even with 0x33.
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
    const VfoRecordBytes r = record(0x015A8EC0, c.mode_byte, c.filter_byte);
    const rigctl::ClientMode* mode = rigctl::record_mode(r);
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
  for (const rigctl::ClientMode& m : rigctl::kClientModes) {
    // Starts as RTTYR, with the other-side bit set, so a set_mode that only ever sets the bit
    // fails on the modes that need it clear.
    VfoRecordBytes r = record(0x015A8EC0, 0x05, 0x91);
    rigctl::set_mode(r, m);
    // Compares pointers, so the bytes written must lead back to this very table entry, not just to
    // one like it.
    EXPECT_EQ(rigctl::record_mode(r), &m) << m.name;
    EXPECT_EQ(r[8] & 0x7F, 0x11) << m.name;
  }
  EXPECT_EQ(rigctl::find_mode("pktlsb"), rigctl::find_mode("PKTLSB"));
  EXPECT_EQ(rigctl::find_mode("PKTUSB"), nullptr);  // the radio's packet mode is LSB or FM
}

// The clients' mode names put the radio's own mode parameter on the wire.
TEST(ClientModes, SetTheRadiosModeParameter) {
  EXPECT_EQ(cat::mode_set(rigctl::find_mode("CW")->radio->parameter), (cat::Command{0, 0, 0, 3, 0x0C}));
  EXPECT_EQ(cat::mode_set(rigctl::find_mode("CWR")->radio->parameter), (cat::Command{0, 0, 0, 2, 0x0C}));
  EXPECT_EQ(cat::mode_set(rigctl::find_mode("PKTFM")->radio->parameter), (cat::Command{0, 0, 0, 0x0B, 0x0C}));
}

TEST(Levels, StrengthFollowsTheCalibrationAroundItsCorners) {
  // The rows sit on both sides of the bends: 16 to 17 jumps 6 dB, 157 to 161 stays flat at 0, and
  // 255 is the top of the byte's range.
  const std::pair<uint8_t, int> cases[] = {{0, -60},  {1, -59},  {16, -54}, {17, -48}, {32, -42},
                                           {96, -20}, {137, -5}, {157, 0},  {160, 0},  {161, 0},
                                           {162, 1},  {240, 50}, {254, 59}, {255, 60}};
  for (const auto& [raw, db] : cases) EXPECT_EQ(rigctl::strength_db(raw), db) << "raw " << int{raw};
}

TEST(Levels, ValuesAsTheReferencePrintsThem) {
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("STRENGTH"), 96), "-20");
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("rawstr"), 96), "96");
  // Apart from the two strength levels, a reading prints as a fraction of 255 with six decimals:
  // 96 / 255 = 0.376471.
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("SWR"), 96), "0.376471");
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("ALC"), 0), "0.000000");
  EXPECT_EQ(rigctl::level_text(*rigctl::find_level("RFPOWER"), 255), "1.000000");
  EXPECT_EQ(rigctl::find_level("RFPOWER")->meter_code, 0x80);
  EXPECT_EQ(rigctl::find_level("AF"), nullptr);
}

}  // namespace
