/*
 * Checks the two VFO panels by comparing strips of the screen with strips drawn from the expected
 * texts. The fixture's simulated radio is given a status of two 16-byte records; showing VFO A
 * requests and stores it, and showing VFO B draws the second record from what is stored, so A has
 * to come before B. ExpectRecord places the expected strips relative to the title row. The later
 * tests go on using one screen and one reply store, to catch leftovers of earlier drawings and
 * replies.
 */
#include "panels/vfo_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "panel_fixture.h"
#include "panels/flags_panel.h"
#include "panels/meter_panel.h"

namespace {

// The texts one record should show; empty fields are erased.
struct Shown {
  // These are views, so the texts have to outlive the check; the tests pass literals. The sign is
  // kept apart because it is drawn at a place of its own, left of the digits.
  std::string_view frequency, offset;
  bool minus;
  std::string_view mode, on_off, second_if, third_if, variant, antenna, shift, clarifier;
};

// Every field of the record whose title stands at row y0, erase areas included, and the labels
// (three of them end in a blank cell that the next field overlaps: that cell is left out).
void ExpectRecord(const screen::Framebuffer& f, int y0, std::string_view title, const Shown& e) {
  const std::string frequency = std::string(e.frequency) + " kHz";
  const std::string offset = std::string(e.offset) + " Hz";
  struct Field {
    int x, y, cells;
    std::vector<uint8_t> expected;
  };
  // With y0 = 60 the frequency is looked for at (430, 70). The clarifier strip starts at x 400,
  // its sign 5 to the left of that and its digits 13 to the right, so this one strip also shows a
  // minus that was not erased.
  const Field fields[] = {
      {255, y0, 10, DrawnStrip(10, {{0, title, 14}})},
      {255, y0 + 10, 22, DrawnStrip(22, {{0, "operating frequency = ", 15}})},
      {430, y0 + 10, 18, DrawnStrip(18, {{0, frequency, 15}})},
      {255, y0 + 20, 18, DrawnStrip(18, {{0, "clarifier offset = ", 15}})},
      {400, y0 + 20, 14, DrawnStrip(14, {{-5, e.minus ? " -" : "", 15}, {13, offset, 15}})},
      {255, y0 + 30, 17, DrawnStrip(17, {{0, "operating mode = ", 15}})},
      {400, y0 + 30, 4, DrawnStrip(4, {{0, e.mode, 15}})},
      {450, y0 + 30, 3, DrawnStrip(3, {{0, e.on_off, 15}})},
      {255, y0 + 40, 30, DrawnStrip(30, {{0, "IF filter selection : 2nd IF : ", 15}})},
      {500, y0 + 40, 5, DrawnStrip(5, {{0, e.second_if, 15}})},
      {560, y0 + 40, 8, DrawnStrip(8, {{0, "3rd IF : ", 15}})},
      {630, y0 + 40, 6, DrawnStrip(6, {{0, e.third_if, 15}})},
      {700, y0 + 40, 4, DrawnStrip(4, {{0, e.variant, 15}})},
      {255, y0 + 50, 16, DrawnStrip(16, {{0, "VFO/MEM flags : ", 15}})},
      {400, y0 + 50, 6, DrawnStrip(6, {{0, e.antenna, 15}})},
      {500, y0 + 50, 4, DrawnStrip(4, {{0, e.shift, 15}})},
      {600, y0 + 50, 7, DrawnStrip(7, {{0, e.clarifier, 15}})},
  };
  for (const Field& field : fields) {
    EXPECT_EQ(ScreenStrip(f, field.x, field.y, field.cells), field.expected)
        << title << ": the field at (" << field.x << ", " << field.y << ")";
  }
}

struct VfoPanelTest : PanelFixture {};

TEST_F(VfoPanelTest, RecordAFieldsAtTheirPlacesFromOneStatusUpdate) {
  SetStatus(Record(kFrequency14195, 0xFF, 0x00, 0x82, 0x80, 0x15), Record(kFrequency7050, 0, 0, 0, 0, 0));
  panels::ShowVfoAData(g, s);
  EXPECT_EQ(radio.commands, std::vector<Command>{kStatusUpdate});
  EXPECT_EQ(g.CommandBuffer, (mp::link::ByteString{0x00, 0x00, 0x00, 0x03, 0x10}));
  EXPECT_EQ(g.ReplyBuffer.length(), 32);
  ExpectRecord(frame(), 60, "VFO-A DATA",
               {"14.195,00", "160,000", true, "CW", "ON", "thru", "6.0 K", "LSB ", "ANT-B", "+RPT", "TX CLAR"});
  EXPECT_EQ(graphics.color(), 15);
}

// Drawn from the reply store as it stands: a record no radio sends still shows the text rules.
void DrawRecordA(PanelFixture& t, const std::vector<uint8_t>& record) {
  // Positions in the reply store count from 1, so record byte 0 goes to position 1. A whole reply
  // must be stored already, which the test ensures by showing VFO A first.
  for (size_t i = 0; i < record.size(); ++i) t.g.ReplyBuffer[static_cast<int>(i) + 1] = record[i];
  panels::DrawVfoRecord(t.g, t.s, 1, 60, "VFO-A DATA");
}

TEST_F(VfoPanelTest, RedrawErasesEveryFieldAndAnOldMinusSign) {
  // Long texts come first: 0x8000 is -32768 steps of 0.625 Hz, which gives 20480,000 and the minus
  // that the next record has to erase.
  SetStatus(Record(0x02DC6C00, 0x80, 0x00, 0x05, 0x91, 0x2A), Record(kFrequency7050, 0, 0, 0, 0, 0));
  panels::ShowVfoAData(g, s);
  ExpectRecord(frame(), 60, "VFO-A DATA",
               {"30.000,00", "20480,000", true, "RTTY", "OFF", "2.4 K", "2.4 K", "LSB ", "RX ANT", "-RPT", "RX CLAR"});

  // Mode code 7, filter codes 5 and flag pairs of 3 have no text and must blank their fields,
  // while bit 7 of 0x87 still gives ON.
  DrawRecordA(*this, Record(0x00000320, 0x00, 0x10, 0x87, 0x55, 0x3F));
  ExpectRecord(frame(), 60, "VFO-A DATA", {".,50", "10,000", false, "", "ON", "", "", "", "", "", ""});
  DrawRecordA(*this, Record(0xFEA57140, 0x00, 0x01, 0x03, 0x20, 0x10));
  ExpectRecord(frame(), 60, "VFO-A DATA",
               {"-14.195,00", ",625", false, "AM", "OFF", "2.0 K", "6.0 K", "SYNC", "ANT-B", "", ""});
}

TEST_F(VfoPanelTest, VfoBDrawsPositions17To32AfterShorterRepliesWereStored) {
  SetStatus(Record(kFrequency14195, 0, 0, 0, 0, 0), Record(kFrequency7050, 0x00, 0x01, 0x03, 0x20, 0x10));
  panels::ShowVfoAData(g, s);
  panels::ShowMeters(g, s);
  panels::ShowStatusFlags(g, s);
  // The last reply must really be shorter than position 17, where record B begins, or the test
  // would prove nothing.
  ASSERT_EQ(g.ReplyBuffer.length(), 6);
  const size_t sent = radio.commands.size();

  graphics.set_color(15);
  panels::ShowVfoBData(g, s);
  EXPECT_EQ(radio.commands.size(), sent) << "VFO B sends nothing";
  ExpectRecord(frame(), 180, "VFO-B DATA",
               {"7.050,00", ",625", false, "AM", "OFF", "2.0 K", "6.0 K", "SYNC", "ANT-B", "", ""});
  EXPECT_EQ(graphics.color(), 15);
}

TEST_F(VfoPanelTest, ReplyThatIsNotWholeKeepsBothRecordsAsDrawn) {
  // First silence, then a cut inside record B: 20 bytes hold the 16 of record A and 4 of B, and
  // even the complete first record must not be taken over.
  for (const size_t bytes_sent : {size_t{0}, size_t{20}}) {
    SCOPED_TRACE(testing::Message() << bytes_sent << " of 32 reply bytes");
    SetStatus(Record(0x015A8EC0, 0, 0, 0, 0, 0), Record(0x00AC1E80, 0, 0, 0, 0, 0));
    reply_limit.clear();
    panels::ShowVfoAData(g, s);
    panels::ShowVfoBData(g, s);
    const std::vector<uint8_t> before = frame().pixels();
    const mp::link::ByteString stored = g.ReplyBuffer;

    SetStatus(Record(0x02DC6C00, 0xFF, 0xFF, 0x05, 0x91, 0x2A), Record(0x00186A00, 0, 1, 1, 0x11, 1));
    reply_limit[kStatusUpdate] = bytes_sent;
    // A colour other than 15, so that the check after the failed update shows it was set there
    // too.
    graphics.set_color(7);
    panels::ShowVfoAData(g, s);
    EXPECT_EQ(graphics.color(), 15);
    EXPECT_EQ(g.ReplyBuffer, stored);
    panels::ShowVfoBData(g, s);
    EXPECT_TRUE(frame().pixels() == before) << "no field changed";

    // A whole reply after the failure is taken over again: 0x00186A00 is 1600000, at 1600 units to
    // the kHz, so B shows 1.000,00.
    reply_limit.clear();
    panels::ShowVfoAData(g, s);
    panels::ShowVfoBData(g, s);
    EXPECT_EQ(ScreenStrip(frame(), 430, 70, 18), DrawnStrip(18, {{0, "30.000,00 kHz", 15}}));
    EXPECT_EQ(ScreenStrip(frame(), 430, 190, 18), DrawnStrip(18, {{0, "1.000,00 kHz", 15}}));
  }
}

}  // namespace
