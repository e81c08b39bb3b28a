// One client's lines and the answers, from the radio's default state (view_fixture.h) or from
// a console that has had no reply yet. Reply texts for reads are those of the reference
// server for the same state (see differential_test.cpp for the ones checked live).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rigctl/session.h"
#include "view_fixture.h"

namespace {

using Commands = std::vector<cat::Command>;

// The last two fields have defaults, so a row that sends nothing to an answering radio stops after
// `reply`. A row that sets `radio` has to spell out `{}` for an empty `wire` first.
struct SessionCase {
  const char* name;
  // A std::string keeps a NUL when the row gives the length, as in std::string("f\0x\n", 4). Built
  // from the bare literal it would end at the NUL and lose the rest of the line.
  std::string input;  // bytes from the client, several lines at times
  std::string reply;
  // Compared exactly with what converse() collects while the session waits. That takes in reads as
  // well as writes, so a read nobody listed fails the row too.
  Commands wire = {};  // the writes queued, in order
  // Set up before the first byte arrives, and the time stays 0 through the whole row. The
  // difference shows with "F 7074000": under Unknown it goes out and is answered RPRT 0, under
  // Silent nothing goes out and the answer is RPRT -5.
  enum { Known, Unknown, Silent } radio = Known;  // replies had; none yet; its reads fail
};

// The command code is the last byte and its parameter stands just before it; switching off is the
// same command with 0 there.
const cat::Command kPttOn{0, 0, 0, 1, 0x0F};

// A frequency goes out as four BCD bytes in units of 10 Hz, lowest digits first, then 0x0A for VFO
// A or 0x8A for VFO B. So 14074055 rounds to 14074060, is 01 40 74 06 in tens of hertz, and leaves
// as 06 74 40 01 0A. Lines within a row share one session, so a later read sees an earlier write;
// rows share nothing. The two length rows bracket the limit: 2 + 1012 + 8 = 1022 bytes before the
// newline are accepted, 1025 are refused.
const SessionCase kCases[] = {
    // Reads, plain and extended.
    {"frequency", "f\n", "14195000\n"},
    {"frequency extended", "+f\n", "get_freq:\nFrequency: 14195000\nRPRT 0\n"},
    {"long name", "\\get_freq\n", "14195000\n"},
    {"mode", "m\n", "USB\n2400\n"},
    {"mode with separator", ";m\n", "get_mode:;Mode: USB;Passband: 2400;RPRT 0\n"},
    {"vfo", "|v\n", "get_vfo:|VFO: VFOA|RPRT 0\n"},
    {"split", ",s\n", "get_split_vfo:,Split: 0,TX VFO: VFOA,RPRT 0\n"},
    {"split frequency is VFO B", "+i\n", "get_split_freq:\nTX Frequency: 7050000\nRPRT 0\n"},
    {"split mode is VFO B's", "x\n", "LSB\n2400\n"},
    {"ptt", "+t\n", "get_ptt:\nPTT: 0\nRPRT 0\n"},
    {"strength", "l STRENGTH\n", "-20\n"},
    {"level extended has no key", "+l RAWSTR\n", "get_level: RAWSTR\n96\nRPRT 0\n"},
    {"fraction level", "l SWR\n", "0.000000\n"},
    {"unknown level", "+l AF\n", "get_level: AF\nRPRT -1\n"},
    {"vfo info", "+\\get_vfo_info VFOB\n",
     "get_vfo_info: VFOB\nFreq: 7050000\nMode: LSB\nWidth: 2400\nSplit: 0\nSatMode: 0\nRPRT 0\n"},
    {"power", "\\get_powerstat\n", "1\n"},
    {"lock mode is a plain 0", "\\get_lock_mode\n", "0\n"},
    {"chk_vfo", "\\chk_vfo\n+\\chk_vfo\n", "0\nChkVFO: 0\n"},
    {"words apart by blanks and tabs, CRLF", "  \tf \r\n", "14195000\n"},

    // Writes: answered once gone as the radio's commands, and read back as the radio holds them.
    {"frequency rounded to 10 Hz", "F 14074055.000000\nf\nF 14074051.000000\nf\n", "RPRT 0\n14074060\nRPRT 0\n14074050\n",
     {{0x06, 0x74, 0x40, 0x01, 0x0A}, {0x05, 0x74, 0x40, 0x01, 0x0A}}},
    {"frequency write extended", "+F 14.074e6\n", "set_freq: 14.074e6\nRPRT 0\n", {{0x00, 0x74, 0x40, 0x01, 0x0A}}},
    {"VFO B", "I 7074000\ni\n", "RPRT 0\n7074000\n", {{0x00, 0x74, 0x70, 0x00, 0x8A}}},
    {"band edges", "F 100000\nI 30000000\n", "RPRT 0\nRPRT 0\n",
     {{0x00, 0x00, 0x01, 0x00, 0x0A}, {0x00, 0x00, 0x00, 0x03, 0x8A}}},
    {"ptt 1 2 3 all transmit", "T 2\nt\nT 3\nT 1\n", "RPRT 0\n1\nRPRT 0\nRPRT 0\n", {kPttOn, kPttOn, kPttOn}},
    {"ptt off", "T 1\nT 0\nt\n", "RPRT 0\nRPRT 0\n0\n", {kPttOn, {0, 0, 0, 0, 0x0F}}},
    {"split on", "S 1 VFOB\ns\n", "RPRT 0\n1\nVFOB\n", {{0, 0, 0, 1, 0x01}}},
    {"split off", "+S 0 VFOA\n", "set_split_vfo: 0 VFOA\nRPRT 0\n", {{0, 0, 0, 0, 0x01}}},
    {"mode write", "M CW 500\nm\n", "RPRT 0\nCW\n2400\n", {{0, 0, 0, 3, 0x0C}}},
    {"mode, passband left", "M PKTLSB -1\n+\\get_vfo_info VFOA\n",
     "RPRT 0\nget_vfo_info: VFOA\nFreq: 14195000\nMode: PKTLSB\nWidth: 2400\nSplit: 0\nSatMode: 0\nRPRT 0\n",
     {{0, 0, 0, 0x0A, 0x0C}}},
    {"VFO B's mode can only stay", "X LSB 0\nX USB 0\n", "RPRT 0\nRPRT -11\n"},
    {"the connection's own VFO", "V VFOB\nv\nV currVFO\nf\nF 7074000\nM LSB 0\nM USB 0\nV Main\nv\nf\nV VFOC\n",
     "RPRT 0\nVFOB\nRPRT 0\n7050000\nRPRT 0\nRPRT 0\nRPRT -11\nRPRT 0\nVFOA\n14195000\nRPRT -1\n",
     {{0x00, 0x74, 0x70, 0x00, 0x8A}}},

    // Bad arguments change nothing.
    {"frequency not a number", "F abc\nF\nF 14074000 x\nF nan\nF inf\n", "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n"},
    {"frequency out of range", "F -5\nF 1e30\nF 99994\nI 30000005\n", "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n"},
    {"bad ptt", "T 4\nT -1\nT on\n", "RPRT -1\nRPRT -1\nRPRT -1\n"},
    {"bad split", "S 1 VFOA\nS 2 VFOB\nS 1\nS 0 VFOC\n", "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n"},
    {"bad mode", "M PKTUSB 0\nM WFM 0\nM USB\nM USB wide\n", "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n"},
    {"extended error", "+F abc\n", "set_freq: abc\nRPRT -1\n"},
    {"clarifiers off", "j\n+z\n", "0\nget_xit:\nXIT: 0\nRPRT 0\n"},
    {"levels listed", "l ?\n", "RFPOWER RAWSTR SWR ALC STRENGTH \n"},
    {"what the console cannot do", "L RFPOWER 0.5\n\\set_powerstat 0\nZ\n\\foo\nfx\n",
     "RPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\n"},
    {"prefix alone", "+\n", "RPRT -1\n"},

    // A radio that has not answered yet: every read times out, every write is refused.
    {"nothing known, radio silent", "f\nm\nt\ns\ni\nl STRENGTH\n\\get_vfo_info VFOA\nj\nX LSB 0\n",
     "RPRT -5\nRPRT -5\nRPRT -5\nRPRT -5\nRPRT -5\nRPRT -5\nRPRT -5\nRPRT -5\nRPRT -5\n", {}, SessionCase::Silent},
    {"nothing known, extended", "+f\n", "get_freq:\nRPRT -5\n", {}, SessionCase::Silent},
    {"writes refused while silent", "F 7074000\nT 1\nS 1 VFOB\nM CW 0\n", "RPRT -5\nRPRT -5\nRPRT -5\nRPRT -5\n", {},
     SessionCase::Silent},
    {"writes go out before anything is known", "F 7074000\n", "RPRT 0\n", {{0x00, 0x74, 0x70, 0x00, 0x0A}},
     SessionCase::Unknown},
    {"known without the radio", "v\n\\get_powerstat\n\\chk_vfo\n", "VFOA\n1\n0\n", {}, SessionCase::Silent},

    // VFO mode: the VFO comes first.
    {"vfo mode", "\\set_vfo_opt 1\nf VFOB\n+f VFOA\nf\nm Sub\n\\chk_vfo\n",
     "RPRT 0\n7050000\nget_freq: VFOA\nFrequency: 14195000\nRPRT 0\nRPRT -1\nLSB\n2400\n1\n"},
    {"vfo mode writes", "\\set_vfo_opt 1\nF VFOB 3573000\nT VFOA 1\nl VFOA STRENGTH\n", "RPRT 0\nRPRT 0\nRPRT 0\n-20\n",
     {{0x00, 0x73, 0x35, 0x00, 0x8A}, kPttOn}},
    {"vfo mode clarifier", "\\set_vfo_opt 1\nj VFOB\n", "RPRT 0\n0\n"},

    // Lines and bytes.
    {"a line in pieces", "f", ""},
    {"blank lines are skipped", "\n \r\n\t\nf\n", "14195000\n"},
    {"binary garbage", "\x01\xff\xfe\nf\n", "RPRT -8\n14195000\n"},
    {"a NUL inside", std::string("f\0x\n", 4), "RPRT -8\n"},
    {"overlong line", std::string(1025, 'F') + "\nf\n", "RPRT -8\n14195000\n"},
    {"longest line", "F " + std::string(1012, '0') + "14074000\n", "RPRT 0\n", {{0x00, 0x74, 0x40, 0x01, 0x0A}}},
    {"quit", "q\nf\n", "RPRT 0\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SessionCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

// Holds no state on purpose of the table: view and session are built in the test body, fresh for
// each row.
class SessionTable : public ::testing::TestWithParam<SessionCase> {};

// GoogleTest accepts only letters, digits and underscores in the name of a parameter, and the
// names must be unique. "split mode is VFO B's" becomes split_mode_is_VFO_B_s, so two rows may not
// differ in punctuation alone.
std::string test_name(const char* text) {
  std::string name;
  // The cast matters because isalnum is undefined for a negative char other than EOF.
  for (; *text; ++text) name += std::isalnum(static_cast<unsigned char>(*text)) ? *text : '_';
  return name;
}

// The view is brought to the row's state first, then the session is opened on it and fed the whole
// input in one piece.
TEST_P(SessionTable, AnswersEveryLineAndQueuesTheWrites) {
  const SessionCase& c = GetParam();
  rigctl::RadioView view;
  if (c.radio == SessionCase::Known) read_everything(view);
  if (c.radio == SessionCase::Silent) view.read_failed(std::nullopt, 0);
  rigctl::Session session(view);
  Commands wire;
  // This has to come before the check of `wire`, which converse() fills as it alternates between
  // draining the view and resuming the session. It gives up after 100 rounds, so a session that
  // never stops waiting shows up as a short reply rather than a hang.
  EXPECT_EQ(converse(view, session, c.input, &wire), c.reply);
  EXPECT_EQ(wire, c.wire);
}

INSTANTIATE_TEST_SUITE_P(Lines, SessionTable, ::testing::ValuesIn(kCases), [](const auto& p) { return test_name(p.param.name); });

// Calls receive() directly, since the point is what each single piece returns.
TEST(Session, AnOverlongLineInPiecesIsAnsweredOnceAndDroppedWhole) {
  rigctl::RadioView view;
  read_everything(view);
  rigctl::Session session(view);
  EXPECT_EQ(session.receive(std::string(1000, 'x'), 0), "");
  // The second piece brings the line to 2000 bytes, past the limit, and the error comes at once,
  // before any newline.
  EXPECT_EQ(session.receive(std::string(1000, 'x'), 0), "RPRT -8\n");
  // Another 409600 bytes of the same line stay unanswered: the error is given once per line, not
  // once per piece.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(session.receive(std::string(4096, 'y'), 0), "");
  // The newline after "zzz" ends the dropped line, and normal service resumes with the "f" behind
  // it in the same piece.
  EXPECT_EQ(session.receive("zzz\nf\n", 0), "14195000\n");
}

// The view is left without any reply, as quitting needs nothing from the radio.
TEST(Session, QuitFinishesTheConversation) {
  rigctl::RadioView view;
  rigctl::Session session(view);
  EXPECT_FALSE(session.finished());
  // Unlike the other extended commands, quit puts no "name:" line before its status.
  EXPECT_EQ(session.receive("+q\n", 0), "RPRT 0\n");
  EXPECT_TRUE(session.finished());
  EXPECT_EQ(session.receive("f\n", 0), "");
}

}  // namespace

namespace {

// The capabilities as text for people: the block, then the status line, plain or extended.
TEST(Session, DumpCapsIsTheBlockThenTheStatus) {
  // No reply is fed in, so the text has to come without waiting for the radio.
  rigctl::RadioView view;
  rigctl::Session session(view);
  const std::string plain = session.receive("\\dump_caps\n", 0);
  // rfind with position 0 can match only at the start, which makes this a "starts with" check.
  EXPECT_EQ(plain.rfind("Caps dump for model: 1024\nModel name:\tFT-1000MP\n", 0), 0u) << plain;
  EXPECT_NE(plain.find("Can get RIT:\tY\nCan set XIT:\tN\n"), std::string::npos) << plain;
  // Even the plain form ends in a status line here, whereas a plain read such as "f" gives its
  // value alone.
  EXPECT_TRUE(plain.ends_with("\nOverall backend warnings: 0   \nRPRT 0\n")) << plain;
  // The short name "1" gives the same block. The extended form only adds the header, so the status
  // line is not repeated.
  EXPECT_EQ(session.receive("+1\n", 0), "dump_caps:\n" + plain);
}

}  // namespace
