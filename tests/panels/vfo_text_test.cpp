/*
 * Checks the texts of a VFO record without a screen, from tables of raw values and the exact
 * strings expected. Offsets and coded fields go through a VfoRecordView over a record built here,
 * so the decoding of the bytes is tested together with the wording; frequencies are passed as
 * plain integers. Odd forms, such as a missing leading zero, are part of what is expected.
 */
#include "panels/vfo_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A record with these bytes at the clarifier's, the mode's, the IF filters' and the flags' places.
cat::VfoRecordBytes Record(uint8_t hi, uint8_t lo, uint8_t mode, uint8_t filter, uint8_t flags) {
  // Bytes not set below stay zero, the frequency among them.
  cat::VfoRecordBytes r{};
  r[cat::kClarifierAt] = hi;
  r[cat::kClarifierAt + 1] = lo;
  r[cat::kModeAt] = mode;
  r[cat::kFilterAt] = filter;
  r[cat::kVfoFlagsAt] = flags;
  return r;
}

// One kHz is 1600 raw units, so 16 units make the 10 Hz of the last digit shown.
struct FrequencyCase {
  int32_t raw;  // record bytes 1 to 4, most significant first
  const char* text;
};

TEST(FrequencyText, WorkedExamplesAndNegativeRawValues) {
  // The raw value is divided by 16 and its decimal digits are cut from the right: two after the
  // comma, up to three before it, the rest before the point. 22712192 / 16 = 1419512 gives
  // 14.195,12. Nothing is padded, so 800 / 16 = 50 leaves .,50, and the minus of -50 lands where a
  // digit would: .-,50.
  const FrequencyCase cases[] = {
      {22712000, "14.195,00"},     // 01 5A 8E C0
      {22712015, "14.195,00"},     // 01 5A 8E CF: the remainder of 16 is dropped
      {22712192, "14.195,12"},     // 01 5A 8F 80
      {11280000, "7.050,00"},      // 00 AC 1E 80
      {1600000, "1.000,00"},       // 00 18 6A 00
      {48000000, "30.000,00"},     // 02 DC 6C 00
      {800000, ".500,00"},         // 00 0C 35 00
      {80000, ".50,00"},           // 00 01 38 80
      {800, ".,50"},               // 00 00 03 20
      {0, ".,0"},                  // 00 00 00 00
      {-22712000, "-14.195,00"},   // FE A5 71 40: the minus counts as a character
      {-800, ".-,50"},             // FF FF FC E0
      {-15, ".,0"},                // FF FF FF F1: truncated toward zero, not down to -1
      {INT32_MIN, "-1342.177,28"}, // 80 00 00 00
      {INT32_MAX, "1342.177,27"},  // 7F FF FF FF
  };
  for (const auto& c : cases) EXPECT_EQ(panels::FrequencyText(c.raw), c.text) << "raw " << c.raw;
}

struct OffsetCase {
  uint8_t hi, lo;
  bool negative;
  const char* text;
};

TEST(OffsetText, WorkedExamples) {
  // The two bytes form a signed 16-bit count of 0.625 Hz steps: 0x0010 is 16 steps or 10,000 Hz,
  // and 0xFFF0 is -16, the same text with the negative flag set. Below 1 Hz no zero stands before
  // the comma.
  const OffsetCase cases[] = {
      {0x00, 0x00, false, ",0"},        {0x00, 0x01, false, ",625"},
      {0x00, 0x02, false, "1,250"},     {0x00, 0x10, false, "10,000"},
      {0x01, 0x00, false, "160,000"},   {0x7F, 0xFF, false, "20479,375"},
      {0xFF, 0xF0, true, "10,000"},     {0xFF, 0xFF, true, ",625"},
      {0xFF, 0x00, true, "160,000"},    // the low byte's carry into the high byte
      {0x80, 0x00, true, "20480,000"},
  };
  for (const auto& c : cases) {
    const cat::VfoRecordBytes r = Record(c.hi, c.lo, 0, 0, 0);
    const panels::OffsetField f = panels::OffsetText(cat::VfoRecordView(r).clarifier_steps());
    EXPECT_EQ(f.negative, c.negative) << int(c.hi) << " " << int(c.lo);
    EXPECT_EQ(f.text, c.text) << int(c.hi) << " " << int(c.lo);
  }
}

struct FieldCase {
  uint8_t mode, filter, flags;
  panels::VfoFieldTexts expected;
};

TEST(FieldTexts, TablesWhereAWrongEntryWouldShow) {
  using T = panels::VfoFieldTexts;
  // Mode bits 0 to 2 choose the mode and bit 7 means ON. Filter bits 4 to 6 choose the 2nd IF,
  // bits 0 to 2 the 3rd IF, and bit 7 the variant, whose wording depends on the mode. Mode 0x05
  // with filter 0x91 thus gives RTTY, 2.4 K twice and LSB. Trailing blanks belong to the texts:
  // 500 is padded for the 3rd IF but not for the 2nd.
  const FieldCase cases[] = {
      // mode, on/off, 2nd IF, 3rd IF, variant, antenna, shift, clarifier
      {0x00, 0x00, 0x00, T{"LSB", "OFF", "thru", "6.0 K", "", "ANT-A", "", ""}},
      {0x82, 0x00, 0x00, T{"CW", "ON", "thru", "6.0 K", "USB ", "ANT-A", "", ""}},
      {0x82, 0x80, 0x00, T{"CW", "ON", "thru", "6.0 K", "LSB ", "ANT-A", "", ""}},
      {0x07, 0x80, 0x00, T{"", "OFF", "thru", "6.0 K", "", "ANT-A", "", ""}},
      {0x87, 0x00, 0x00, T{"", "ON", "thru", "6.0 K", "", "ANT-A", "", ""}},
      {0x03, 0x80, 0x00, T{"AM", "OFF", "thru", "6.0 K", "ENV ", "ANT-A", "", ""}},
      {0x03, 0x00, 0x00, T{"AM", "OFF", "thru", "6.0 K", "SYNC", "ANT-A", "", ""}},
      {0x05, 0x91, 0x00, T{"RTTY", "OFF", "2.4 K", "2.4 K", "LSB ", "ANT-A", "", ""}},
      {0x05, 0x22, 0x00, T{"RTTY", "OFF", "2.0 K", "2.0 K", "USB ", "ANT-A", "", ""}},
      {0x06, 0xB3, 0x00, T{"PKT", "OFF", "500", "500  ", "LSB ", "ANT-A", "", ""}},
      {0x06, 0x44, 0x00, T{"PKT", "OFF", "250", "250  ", "FM  ", "ANT-A", "", ""}},
      {0x01, 0x80, 0x00, T{"USB", "OFF", "thru", "6.0 K", "", "ANT-A", "", ""}},
      {0x04, 0x80, 0x00, T{"FM", "OFF", "thru", "6.0 K", "", "ANT-A", "", ""}},
      {0x00, 0x80, 0x00, T{"LSB", "OFF", "thru", "6.0 K", "", "ANT-A", "", ""}},
      {0x00, 0x50, 0x00, T{"LSB", "OFF", "", "6.0 K", "", "ANT-A", "", ""}},
      {0x00, 0x05, 0x00, T{"LSB", "OFF", "thru", "", "", "ANT-A", "", ""}},
      {0x00, 0x77, 0x00, T{"LSB", "OFF", "", "", "", "ANT-A", "", ""}},
      {0x78, 0x08, 0x3F, T{"LSB", "OFF", "thru", "6.0 K", "", "", "", ""}},  // unshown bits ignored
      {0x00, 0x00, 0x15, T{"LSB", "OFF", "thru", "6.0 K", "", "ANT-B", "+RPT", "TX CLAR"}},
      {0x00, 0x00, 0xEA, T{"LSB", "OFF", "thru", "6.0 K", "", "RX ANT", "-RPT", "RX CLAR"}},
  };
  for (const auto& c : cases) {
    const cat::VfoRecordBytes r = Record(0, 0, c.mode, c.filter, c.flags);
    const T t = panels::FieldTexts(cat::VfoRecordView(r));
    const T& e = c.expected;
    // The casts make the bytes print as hex numbers; a uint8_t would come out as a character.
    SCOPED_TRACE(testing::Message() << std::hex << "mode " << int(c.mode) << " filter " << int(c.filter)
                                    << " flags " << int(c.flags));
    // Compared field by field, so a failure names the text that differs.
    EXPECT_EQ(t.mode, e.mode);
    EXPECT_EQ(t.on_off, e.on_off);
    EXPECT_EQ(t.second_if, e.second_if);
    EXPECT_EQ(t.third_if, e.third_if);
    EXPECT_EQ(t.variant, e.variant);
    EXPECT_EQ(t.antenna, e.antenna);
    EXPECT_EQ(t.shift, e.shift);
    EXPECT_EQ(t.clarifier, e.clarifier);
  }
}

}  // namespace
