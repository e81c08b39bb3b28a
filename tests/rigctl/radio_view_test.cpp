// What clients are told while the radio answers, does not, or is not being polled: values the
// radio has not confirmed lately, writes that could not leave, PTT with several owners. Each
// case is a script on one view, two sessions and the line's free moments, on a clock of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "view_fixture.h"

namespace {

using rigctl::RadioView;
using rigctl::Vfo;
using Commands = std::vector<cat::Command>;

const cat::Command kStatusRead{0, 0, 0, 3, 0x10}, kSMeterRead{0, 0, 0, 0, 0xF7};
const cat::Command kPttOn{0, 0, 0, 1, 0x0F}, kPttOff{0, 0, 0, 0, 0x0F}, kTo7074{0x00, 0x74, 0x70, 0x00, 0x0A};

enum class Do {
  Poll,     // the console reads everything, whole replies
  Fail,     // a read of the console's own gets no usable reply
  Send,     // a client's line; `text` the answers at once
  Resume,   // what has become ready for the client
  Line,     // the line is free: `wire` what goes, the reads answered
  Lost,     // the line is free, but the reads get no usable reply
  Close,    // the client goes
};

struct Step {
  uint64_t ms;
  Do what;
  int client = 0;
  std::string line = {};
  std::string text = {};
  Commands wire = {};
};

struct OutageCase {
  const char* name;
  std::vector<Step> steps;
};

const OutageCase kCases[] = {
    {"fresh from the poll, no read of its own",
     {{0, Do::Poll}, {1400, Do::Send, 0, "f", "14195000\n"}, {1400, Do::Line, 0, "", "", {}}}},
    {"before the first reply, a silent radio",
     {{0, Do::Fail}, {10, Do::Send, 0, "f\nt\nl STRENGTH", "RPRT -5\nRPRT -5\nRPRT -5\n"}}},
    {"before the first reply, no answer in 2 s",
     {{0, Do::Send, 0, "f", ""}, {1900, Do::Resume, 0, "", ""}, {2100, Do::Resume, 0, "", "RPRT -5\n"}}},
    {"an outage: fresh values served 1.5 s, then timeouts",
     {{0, Do::Poll},
      {500, Do::Fail},
      {1400, Do::Send, 0, "f\nm", "14195000\nUSB\n2400\n"},
      {1600, Do::Send, 0, "f\n+t\nl SWR", "RPRT -5\nget_ptt:\nRPRT -5\nRPRT -5\n"},
      {1700, Do::Poll},
      {1700, Do::Send, 0, "f", "14195000\n"}}},
    {"not polled: read on the clients' behalf, once for both",
     {{0, Do::Poll},
      {5000, Do::Send, 0, "f", ""},
      {5000, Do::Send, 1, "+i", ""},
      {5010, Do::Line, 0, "", "", {kStatusRead}},
      {5020, Do::Resume, 0, "", "14195000\n"},
      {5020, Do::Resume, 1, "", "get_split_freq:\nTX Frequency: 7050000\nRPRT 0\n"},
      {5030, Do::Send, 0, "m\nl STRENGTH", "USB\n2400\n"},
      {5040, Do::Line, 0, "", "", {kSMeterRead}},
      {5050, Do::Resume, 0, "", "-20\n"}}},
    {"not polled: the read fails",
     {{0, Do::Poll},
      {5000, Do::Send, 0, "f", ""},
      {5010, Do::Lost, 0, "", "", {kStatusRead}},
      {5020, Do::Resume, 0, "", "RPRT -5\n"},
      {5500, Do::Send, 0, "f", "RPRT -5\n"},     // silent: at once, a read a second at most
      {5510, Do::Line, 0, "", "", {}},
      {6100, Do::Send, 0, "f", "RPRT -5\n"},     // still at once, but the radio is asked again
      {6110, Do::Line, 0, "", "", {kStatusRead}},
      {6120, Do::Send, 0, "f", "14195000\n"}}},  // and it answered
    {"a write is answered once it has left, then reads back",
     {{0, Do::Poll},
      {100, Do::Send, 0, "F 7074000\nf", ""},
      {150, Do::Line, 0, "", "", {kTo7074}},
      {160, Do::Resume, 0, "", "RPRT 0\n7074000\n"},
      {170, Do::Send, 1, "f", "7074000\n"}}},
    {"a write that cannot leave in 2 s is dropped, never sent later",
     {{0, Do::Poll},
      {100, Do::Send, 0, "T 1\nt", ""},
      {1000, Do::Poll},
      {1000, Do::Send, 1, "t", "0\n"},  // not shown as done before it left
      {2000, Do::Poll},
      {2050, Do::Resume, 0, "", ""},
      {2150, Do::Resume, 0, "", "RPRT -5\n0\n"},
      {2200, Do::Line, 0, "", "", {}}}},
    {"writes during an outage are refused at once",
     {{0, Do::Poll},
      {100, Do::Fail},
      {200, Do::Send, 0, "F 7074000\nT 1\n\\set_split_vfo 1 VFOB", "RPRT -5\nRPRT -5\nRPRT -5\n"},
      {300, Do::Line, 0, "", "", {}}}},
    {"PTT stays keyed while a client that keyed stays",
     {{0, Do::Poll},
      {10, Do::Send, 0, "T 1", ""},
      {20, Do::Line, 0, "", "", {kPttOn}},
      {30, Do::Resume, 0, "", "RPRT 0\n"},
      {40, Do::Send, 1, "T 1", ""},
      {50, Do::Line, 0, "", "", {kPttOn}},
      {60, Do::Resume, 1, "", "RPRT 0\n"},
      {70, Do::Close, 0},
      {80, Do::Line, 0, "", "", {}},
      {30000, Do::Close, 1},  // long after it keyed
      {30010, Do::Line, 0, "", "", {kPttOff}}}},
    {"an unkey that left frees PTT for all",
     {{0, Do::Poll},
      {10, Do::Send, 0, "T 1", ""},
      {20, Do::Line, 0, "", "", {kPttOn}},
      {30, Do::Resume, 0, "", "RPRT 0\n"},
      {40, Do::Send, 1, "T 0", ""},
      {50, Do::Line, 0, "", "", {kPttOff}},
      {60, Do::Resume, 1, "", "RPRT 0\n"},
      {70, Do::Close, 0},
      {80, Do::Line, 0, "", "", {}}}},
};

void PrintTo(const OutageCase& c, std::ostream* os) { *os << c.name; }

class Outages : public ::testing::TestWithParam<OutageCase> {};

TEST_P(Outages, ClientsAreToldOnlyWhatTheRadioSaidLately) {
  RadioView view;
  std::unique_ptr<rigctl::Session> clients[2] = {std::make_unique<rigctl::Session>(view),
                                                 std::make_unique<rigctl::Session>(view)};
  const auto& steps = GetParam().steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.ms) + " ms");
    const uint64_t now = s.ms * 1000;
    rigctl::Session* client = clients[s.client].get();
    switch (s.what) {
      case Do::Poll: read_everything(view, now); break;
      case Do::Fail: view.read_failed(rigctl::kVfoItem, now); break;
      case Do::Send: EXPECT_EQ(client->receive(s.line + "\n", now), s.text); break;
      case Do::Resume: EXPECT_EQ(client->resume(now), s.text); break;
      case Do::Line: EXPECT_EQ(drain(view, now), s.wire); break;
      case Do::Lost: EXPECT_EQ(drain(view, now, /*answering=*/false), s.wire); break;
      case Do::Close: client->close(now); break;
    }
  }
}

std::string test_name(const char* text) {
  std::string name;
  for (; *text; ++text) name += std::isalnum(static_cast<unsigned char>(*text)) ? *text : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Outages, ::testing::ValuesIn(kCases), [](const auto& p) { return test_name(p.param.name); });

// The view alone: a write shows once it has left and until a reply to a later command.
TEST(RadioView, AWriteShowsFromItsLeavingUntilALaterReply) {
  RadioView view;
  read_everything(view);
  const uint64_t before_write = view.command_sent();  // a status update already on the wire
  ASSERT_TRUE(view.write_frequency(Vfo::A, 1'407'406, 0));
  ASSERT_TRUE(view.write_ptt(true, 0));
  EXPECT_EQ(cat::VfoRecordView(*view.vfo(Vfo::A)).frequency_hz(), 14'195'000);  // not before it has left
  EXPECT_EQ(view.take_command(0)->command, (cat::Command{0x06, 0x74, 0x40, 0x01, 0x0A}));
  EXPECT_EQ(cat::VfoRecordView(*view.vfo(Vfo::A)).frequency_hz(), 14'074'060);
  view.status_update(before_write, kRecordA, kRecordB, 0);  // a reply from before
  EXPECT_EQ(cat::VfoRecordView(*view.vfo(Vfo::A)).frequency_hz(), 14'074'060);
  EXPECT_EQ(view.take_command(0)->command, kPttOn);
  EXPECT_EQ(*view.flags(), (cat::FlagBytes{0x88, 0x20, 0x10, 0x10, 0x00, 0x00}));
  // The radio refused the frequency: the next status update shows what it holds.
  view.status_update(view.command_sent(), kRecordA, kRecordB, 0);
  EXPECT_EQ(cat::VfoRecordView(*view.vfo(Vfo::A)).frequency_hz(), 14'195'000);
  view.flags_read(view.command_sent(), kFlags, 0);
  EXPECT_EQ(*view.flags(), kFlags);
}

// Clarifier offsets, from the record's offset bytes and its clarifier bits.
TEST(RadioView, ClarifierOffsetOnlyWhileItsClarifierIsOn) {
  struct Case {
    uint8_t high, low, bits;
    int rx, tx;
  };
  const Case cases[] = {{0x03, 0xE8, 0x02, 625, 0}, {0xFC, 0x18, 0x01, 0, -625}, {0xFC, 0x1B, 0x03, -623, -623},
                        {0x03, 0xE8, 0x00, 0, 0}};
  for (const Case& c : cases) {
    cat::VfoRecordBytes r = kRecordA;
    r[5] = c.high;
    r[6] = c.low;
    r[9] = c.bits;
    EXPECT_EQ(rigctl::clarifier_hz(r, cat::kRxClarifierBit), c.rx) << int{c.bits};
    EXPECT_EQ(rigctl::clarifier_hz(r, cat::kTxClarifierBit), c.tx) << int{c.bits};
  }
}

// Each item's read is known again as that item's, and nothing else is taken for a read: a
// reply the console takes is filed under the item its command reads.
TEST(RadioView, EveryReadIsTheReadOfItsItem) {
  for (rigctl::Item item = 0; item < rigctl::kItemCount; ++item)
    EXPECT_EQ(rigctl::item_read_by(rigctl::read_command(item)), item) << item;
  const Commands not_reads = {
      {0x00, 0x00, 0x00, 0x02, 0x10},  // the main VFO's record alone
      {0x02, 0x00, 0x00, 0x00, 0xF7},  // a meter the console does not read
      cat::set_frequency(Vfo::A, 1'419'500),
      cat::ptt(true),
  };
  for (const cat::Command& c : not_reads) EXPECT_EQ(rigctl::item_read_by(c), std::nullopt);
  EXPECT_EQ(rigctl::item_read_by(std::vector<uint8_t>{0x00, 0x00, 0x00, 0x03}), std::nullopt);  // cut short
}

}  // namespace
