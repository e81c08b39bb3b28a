// The radio's commands as bytes on the wire, and the tables that name them.
#include "cat/commands.h"

#include <gtest/gtest.h>

#include "cat/meters.h"
#include "cat/modes.h"
#include "cat/vfo_record.h"
#include "radio/radio_state.h"

namespace {

TEST(Commands, AreTheRadiosBytes) {
  struct Case {
    const char* what;
    cat::Command command, bytes;
  };
  const Case cases[] = {
      {"VFO A 14195.00 kHz", cat::set_frequency(cat::Vfo::A, 1'419'500), {0x00, 0x95, 0x41, 0x01, 0x0A}},
      {"VFO B 7074.01 kHz", cat::set_frequency(cat::Vfo::B, 707'401), {0x01, 0x74, 0x70, 0x00, 0x8A}},
      {"VFO A 29999.99 kHz", cat::set_frequency(cat::Vfo::A, 2'999'999), {0x99, 0x99, 0x99, 0x02, 0x0A}},
      {"status update", cat::status_update(), {0x00, 0x00, 0x00, 0x03, 0x10}},
      {"read SWR", cat::read_meter(cat::kSwrMeter), {0x85, 0x00, 0x00, 0x00, 0xF7}},
      {"read flags", cat::read_flags(), {0x00, 0x00, 0x00, 0x01, 0xFA}},
      {"message 7", cat::message_function(0x07), {0x00, 0x07, 0x01, 0x1B, 0x70}},
      {"PTT on", cat::ptt(true), {0x00, 0x00, 0x00, 0x01, 0x0F}},
      {"split off", cat::split(false), {0x00, 0x00, 0x00, 0x00, 0x01}},
      {"mode CW-R", cat::mode_set(0x03), {0x00, 0x00, 0x00, 0x03, 0x0C}},
      {"pacing 20 ms", cat::pacing(20), {0x00, 0x00, 0x00, 0x14, 0x0E}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.command, c.bytes) << c.what;
}

// The simulator keeps its own tables: the two must name the same readings in the same order.
TEST(Tables, AgreeWithTheSimulatedRadio) {
  ASSERT_EQ(cat::MeterTable.size(), radio::kMeters.size());
  for (size_t i = 0; i < cat::MeterTable.size(); ++i) {
    EXPECT_EQ(cat::MeterTable[i].code, radio::kMeters[i].code) << i;
    EXPECT_EQ(cat::MeterTable[i].name, radio::kMeters[i].name) << i;
    EXPECT_EQ(cat::meter_index(radio::kMeters[i].code), i);
  }
  EXPECT_FALSE(cat::meter_index(0x02));
}

// A mode set by its parameter reads back from the record as the same entry.
TEST(Modes, ReadBackFromTheRecordAsSet) {
  for (const cat::ModeCommandParameter& m : cat::ModeCommandTable) {
    cat::VfoRecordBytes record{};
    cat::set_mode(record, m.mode_number, m.other_side.value_or(true));
    const cat::VfoRecordView view{record};
    EXPECT_EQ(cat::record_mode(view.mode_number(), view.other_side()), &m) << m.name;
    EXPECT_EQ(cat::mode_parameter(m.parameter), &m);
    EXPECT_EQ(cat::RecordModeTable[m.mode_number].substr(0, 2), m.name.substr(0, 2));
  }
  EXPECT_EQ(cat::mode_parameter(0x07), nullptr);
  EXPECT_EQ(cat::record_mode(cat::kNoModeNumber, false), nullptr);
}

TEST(VfoRecord, ViewReadsEveryField) {
  // 14.195 MHz, clarifier -160 Hz, CW on with bit 7 set, 2nd IF 500, 3rd IF 2.4 K, ANT-B, -RPT, RX CLAR.
  const cat::VfoRecordBytes r = {0x00, 0x01, 0x5A, 0x8E, 0xC0, 0xFF, 0x00, 0x82,
                                 0xB1, 0x1A, 0,    0,    0,    0,    0,    0};
  const cat::VfoRecordView v{r};
  EXPECT_EQ(v.frequency_steps(), 0x015A8EC0);
  EXPECT_EQ(v.frequency_hz(), 14'195'000);
  EXPECT_EQ(v.clarifier_steps(), -256);
  EXPECT_EQ(v.clarifier_hz(), -160);
  EXPECT_EQ(v.mode_number(), 2);
  EXPECT_TRUE(v.mode_on());
  EXPECT_TRUE(v.other_side());
  EXPECT_EQ(v.second_if_code(), 3);
  EXPECT_EQ(v.third_if_code(), 1);
  EXPECT_EQ(v.antenna_code(), 1);
  EXPECT_EQ(v.shift_code(), 2);
  EXPECT_EQ(v.clarifier_code(), 2);
  EXPECT_TRUE(v.rx_clarifier_on());
  EXPECT_FALSE(v.tx_clarifier_on());

  cat::VfoRecordBytes set = r;
  cat::set_frequency_10hz(set, 707'400);
  EXPECT_EQ(cat::VfoRecordView(set).frequency_hz(), 7'074'000);
}

}  // namespace
