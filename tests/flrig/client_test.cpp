// One connection's XML-RPC calls against the radio's view, as the clients send them: the
// answer each gets, and the radio's commands that left for the wire.
#include "flrig/client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rigctl/view_fixture.h"

namespace {

using cat::Command;
using Commands = std::vector<Command>;

// The XML declaration with its CR LF is 23 characters; the Hamlib row of kCases cuts it off with
// substr(23), so the two must change together.
std::string call(const std::string& method, const std::string& params = "") {
  return "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method + "</methodName>\r\n" + params +
         "</methodCall>\r\n";
}
// The text goes in as it stands: with a type tag, or bare, as CW-L, for a value without a type
// element.
std::string param(const std::string& typed) {
  return "<params><param><value>" + typed + "</value></param></params>";
}

// The answer to one call, with the line free (the radio answering) while it waits.
std::string answer(rigctl::RadioView& view, flrig::Client& client, const std::string& body, Commands* wire,
                   uint64_t now_us = 0) {
  auto out = client.call(body, now_us);
  // An empty result means the call waits. Each round lets the queued commands leave, then asks the
  // client again, all at the same now_us, so no time limit passes here. After 100 rounds the text
  // becomes "(waits)", which matches no expected answer. A call answered at once drains nothing,
  // and wire is added to, not cleared.
  for (int i = 0; i < 100 && !out; ++i) {
    for (const auto& c : drain(view, now_us)) wire->push_back(c);
    out = client.resume(now_us);
  }
  std::string text = out.value_or("(waits)");
  std::erase(text, '\r');  // the library ends its lines in CR LF
  return text;
}

struct Case {
  const char* name;
  std::string body;
  std::string answer;  // a part of the answer
  // The commands expected to leave while the call waits, in order; none when left out.
  Commands wire = {};
};

// Frequencies travel in tens of Hz as BCD, lowest digits first: 14074055 rounds to 14074060, so
// 01407406 goes out as 06 74 40 01, then 0A for the main VFO or 8A for VFO B. Faults in these
// rows: -5 when the body is no call, -2 when a parameter is missing, surplus, or of the wrong type
// or range, -3 when the request is understood but the radio cannot do it. So PKT-U, a listed mode,
// gives -3 and the unlisted CWR -2.
const Case kCases[] = {
    {"the frequency as a string of Hz", call("rig.get_vfoA"), "<string>14195000</string>"},
    {"VFO B", call("rig.get_vfoB"), "<string>7050000</string>"},
    {"Hamlib's client id before the call",
     "<?xml version=\"1.0\"?>\r\n<?clientid=\"hamlib(4242)\"?>\r\n" + call("rig.get_vfo").substr(23),
     "<string>14195000</string>"},
    {"the mode", call("rig.get_modeA"), "<string>USB</string>"},
    {"VFO B's mode", call("rig.get_modeB"), "<string>LSB</string>"},
    {"the sideband", call("rig.get_sideband"), "<string>U</string>"},
    {"the bandwidth, one value", call("rig.get_bwA"),
     "<array><data>\n<value><string>2400</string></value>\n</data>"},
    {"the main VFO is A", call("rig.get_AB"), "<string>A</string>"},
    {"split off", call("rig.get_split"), "<i4>0</i4>"},
    {"PTT off", call("rig.get_ptt"), "<i4>0</i4>"},
    {"the S-meter, 0 to 100 with S9 at 50", call("rig.get_smeter"), "<string>"},
    {"the modes as the radio's users know them", call("rig.get_modes"),
     "<value><string>LSB</string></value>\n<value><string>USB</string></value>\n<value><string>CW-U</"
     "string></value>\n"
     "<value><string>CW-L</string></value>\n<value><string>AM</string></value>\n<value><string>FM</string></"
     "value>\n"
     "<value><string>RTTY-L</string></value>\n<value><string>RTTY-U</string></value>\n<value><string>PKT-L</"
     "string></value>\n"
     "<value><string>PKT-U</string></value>\n<value><string>PKT-FM</string></value>\n"},
    {"a frequency rounded to 10 Hz",
     call("rig.set_vfoA", param("<double>14074055</double>")),
     "<i4>0</i4>",
     {{0x06, 0x74, 0x40, 0x01, 0x0A}}},
    {"VFO B's frequency, as an int",
     call("rig.set_vfoB", param("<i4>3573000</i4>")),
     "<i4>0</i4>",
     {{0x00, 0x73, 0x35, 0x00, 0x8A}}},
    {"fldigi's frequency",
     call("rig.set_vfo", param("<double>7074000.000000</double>")),
     "<i4>0</i4>",
     {{0x00, 0x74, 0x70, 0x00, 0x0A}}},
    {"CW on the lower side", call("rig.set_modeA", param("CW-L")), "<i4>0</i4>", {{0, 0, 0, 0x03, 0x0C}}},
    {"fldigi's mode, typed",
     call("rig.set_mode", param("<string>PKT-L</string>")),
     "<i4>0</i4>",
     {{0, 0, 0, 0x0A, 0x0C}}},
    {"VFO B's mode confirmed", call("rig.set_modeB", param("LSB")), "<i4>0</i4>"},
    {"VFO B's mode cannot be changed", call("rig.set_modeB", param("USB")), "<i4>-3</i4>"},
    {"a listed mode the radio cannot take", call("rig.set_modeA", param("PKT-U")), "<i4>-3</i4>"},
    {"split on", call("rig.set_split", param("<i4>1</i4>")), "<i4>0</i4>", {{0, 0, 0, 1, 0x01}}},
    {"A stays the main VFO", call("rig.set_AB", param("A")), "<i4>0</i4>"},
    {"B cannot become the main VFO by CAT", call("rig.set_AB", param("B")), "<i4>-3</i4>"},
    {"a bandwidth the radio cannot set", call("rig.set_bwA", param("<i4>2400</i4>")), "<i4>-3</i4>"},
    {"an unknown method", call("rig.frobnicate"), "<string>rig.frobnicate: unknown method name</string>"},
    {"not XML", "GET / HTTP/1.0\r\n\r\n", "<i4>-5</i4>"},
    {"XML, not a call", "<?xml version=\"1.0\"?><methodResponse/>", "<i4>-5</i4>"},
    {"a string for a frequency", call("rig.set_vfoA", param("<string>14074000</string>")), "<i4>-2</i4>"},
    {"a frequency out of range", call("rig.set_vfoA", param("<double>31000000</double>")), "<i4>-2</i4>"},
    {"no parameter for a write", call("rig.set_ptt"), "<i4>-2</i4>"},
    {"two parameters",
     call(
         "rig.set_split",
         "<params><param><value><i4>1</i4></value></param><param><value><i4>1</i4></value></param></params>"),
     "<i4>-2</i4>"},
    {"PTT 2", call("rig.set_ptt", param("<i4>2</i4>")), "<i4>-2</i4>"},
    {"a mode by another name", call("rig.set_modeA", param("CWR")), "<i4>-2</i4>"},
};

// GoogleTest prints a failing row through this; without it the row would show as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Calls : public ::testing::TestWithParam<Case> {};

TEST_P(Calls, AreAnsweredFromTheViewAndWriteThroughItsQueue) {
  const Case& c = GetParam();
  rigctl::RadioView view;
  // With the view filled beforehand, the read rows are answered from it and leave the wire empty.
  read_everything(view);
  flrig::Client client(view);
  Commands wire;
  const std::string out = answer(view, client, c.body, &wire);
  EXPECT_NE(out.find(c.answer), std::string::npos) << out;
  EXPECT_NE(out.find("<methodResponse>"), std::string::npos) << out;
  EXPECT_EQ(wire, c.wire);
  EXPECT_FALSE(client.waiting());
}

INSTANTIATE_TEST_SUITE_P(Table, Calls, ::testing::ValuesIn(kCases), [](const auto& p) {
  std::string name;
  // GoogleTest takes only letters, digits and underscores here, so "VFO B's mode" becomes
  // VFO_B_s_mode. Two rows must still differ after that.
  for (const char* c = p.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

TEST(Calls, ListMethodsNamesWhatIsServedAndNotWhatIsRefused) {
  rigctl::RadioView view;
  flrig::Client client(view);
  Commands wire;
  const std::string out = answer(view, client, call("system.listMethods"), &wire);
  for (const char* served :
       {"rig.get_vfoA", "rig.set_ptt", "rig.get_modes", "main.get_version", "system.listMethods"})
    EXPECT_NE(out.find(std::string("<string>") + served + "</string>"), std::string::npos) << served;
  // The bare name is searched for, so a refused method may not occur anywhere in the list,
  // although a call of rig.set_bwA is still answered, with fault -3.
  for (const char* refused : {"rig.get_bws", "rig.set_bwA", "rig.get_notch"})
    EXPECT_EQ(out.find(refused), std::string::npos) << refused;
}

// A written value shows at once; a read of an old one waits for the radio's reply.
TEST(Calls, AWriteShowsInTheReadsAndAStaleValueIsReadForTheClient) {
  rigctl::RadioView view;
  read_everything(view);
  flrig::Client client(view);
  Commands wire;
  answer(view, client, call("rig.set_vfoA", param("<double>7074000</double>")), &wire);
  EXPECT_NE(answer(view, client, call("rig.get_vfoA"), &wire).find("7074000"), std::string::npos);

  // Five seconds in microseconds, by which the values read at the start count as old.
  const uint64_t later = 5'000'000;
  EXPECT_FALSE(client.call(call("rig.get_ptt"), later));
  EXPECT_TRUE(client.waiting());
  // Asking again changes nothing until the reply is in; the drain below sends the read and lets
  // the radio answer it.
  EXPECT_FALSE(client.resume(later));
  const auto read = drain(view, later);
  // PTT comes with the flags item, so that one read is all that leaves, though other values are as
  // old.
  EXPECT_EQ(read, Commands{rigctl::read_command(rigctl::kFlagsItem)});
  const auto out = client.resume(later);
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("<i4>0</i4>"), std::string::npos) << *out;
}

// The radio not answering: reads of old values and writes fault, nothing is sent late.
TEST(Calls, ASilentRadioGivesFaults) {
  rigctl::RadioView view;
  read_everything(view);
  flrig::Client client(view);
  const uint64_t later = 5'000'000;
  EXPECT_FALSE(client.call(call("rig.get_vfoA"), later));
  // The read leaves but no reply comes, and the waiting call then ends in fault -4 at the same
  // moment.
  drain(view, later, /*answering=*/false);
  auto out = client.resume(later);
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("<i4>-4</i4>"), std::string::npos) << *out;
  // After the unanswered read a write faults at once, without waiting, and the empty drain below
  // shows that it left nothing queued.
  out = client.call(call("rig.set_ptt", param("<i4>1</i4>")), later);
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("<i4>-4</i4>"), std::string::npos) << *out;
  EXPECT_TRUE(drain(view, later).empty());
}

// A write that cannot leave within the time: a fault, and never sent later.
TEST(Calls, AWriteNotGoneInTimeIsAFaultAndDropped) {
  rigctl::RadioView view;
  read_everything(view);
  flrig::Client client(view);
  EXPECT_FALSE(client.call(call("rig.set_split", param("<i4>1</i4>")), 0));
  // Nothing is drained in between, so the command is still queued one microsecond past the limit;
  // the fault must also take it out of the queue.
  const auto out = client.resume(rigctl::RadioView::kLeaveUs + 1);
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("<i4>-4</i4>"), std::string::npos) << *out;
  EXPECT_TRUE(drain(view, rigctl::RadioView::kLeaveUs + 1).empty());
}

// PTT is released when the keying connection goes, not while another still holds it.
TEST(Calls, TheTransmitterIsUnkeyedWhenItsLastKeyerGoes) {
  rigctl::RadioView view;
  read_everything(view);
  Commands wire;
  auto first = std::make_unique<flrig::Client>(view);
  auto second = std::make_unique<flrig::Client>(view);
  answer(view, *first, call("rig.set_ptt", param("<i4>1</i4>")), &wire);
  answer(view, *second, call("rig.set_ptt", param("<i4>1</i4>")), &wire);
  // The second keying sends its command too, though the transmitter is already keyed; the fourth
  // byte is 1 to key and 0 to unkey.
  EXPECT_EQ(wire, (Commands{{0, 0, 0, 1, 0x0F}, {0, 0, 0, 1, 0x0F}}));
  first.reset();
  EXPECT_TRUE(drain(view).empty());
  // Destroying the last client that keyed queues the unkey command, which leaves at the next
  // drain.
  second.reset();
  EXPECT_EQ(drain(view), (Commands{{0, 0, 0, 0, 0x0F}}));
}

}  // namespace
