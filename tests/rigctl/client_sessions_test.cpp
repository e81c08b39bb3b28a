// Sessions of the real clients, line by line as they send them, against a view the console
// keeps up to date from the simulated radio: every reply exactly, and the writes the radio got.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "radio/ft1000mp_model.h"
#include "rigctl/session.h"

namespace {

using Commands = std::vector<cat::Command>;

// The console's side: the waiting writes reach the radio, then one pass of its reads (status
// update, fourteen meters, flags), each reply handed to the view with its command's number.
class ConsoleOnRadio {
 public:
  explicit ConsoleOnRadio(rigctl::RadioView& view) : view_(view) {
    radio_.set_timing(radio::Timing::instant());
    radio_.state().s_meter_jitter = 0;
  }

  // The line free between two exchanges: what clients queued goes.
  void free_line() {
    while (const auto shared = view_.take_command(0)) {
      writes.push_back(shared->command);
      exchange(shared->command);
    }
  }

  void pass() {
    free_line();
    uint64_t n = view_.command_sent();
    const std::vector<uint8_t> records = exchange({0x00, 0x00, 0x00, 0x03, 0x10});
    cat::VfoRecordBytes a{}, b{};
    std::copy(records.begin(), records.begin() + 16, a.begin());
    std::copy(records.begin() + 16, records.end(), b.begin());
    view_.status_update(n, a, b, 0);
    for (const auto& [code, _] : cat::MeterTable) {
      view_.command_sent();
      view_.meter_read(code, exchange({code, 0x00, 0x00, 0x00, 0xF7}).front(), 0);
    }
    n = view_.command_sent();
    const std::vector<uint8_t> flags = exchange({0x00, 0x00, 0x00, 0x01, 0xFA});
    cat::FlagBytes f{};
    std::copy(flags.begin(), flags.begin() + 6, f.begin());
    view_.flags_read(n, f, 0);
  }

  Commands writes;  // as they went to the radio

 private:
  std::vector<uint8_t> exchange(const cat::Command& command) {
    now_us_ += 1000;
    for (uint8_t byte : command) radio_.on_byte(byte, now_us_);
    std::vector<uint8_t> reply;
    while (const auto byte = radio_.take_output(now_us_)) reply.push_back(*byte);
    return reply;
  }

  rigctl::RadioView& view_;
  radio::Ft1000mpModel radio_{7};
  uint64_t now_us_ = 0;
};

// Reads the capabilities block as the network client does at connect, where a line too many
// or too few leaves it misreading or waiting: empty when it reads through to "done".
std::string ClientReadOfDumpState(const std::string& block) {
  std::istringstream in(block);
  std::string line;
  auto next = [&] { return static_cast<bool>(std::getline(in, line)); };
  auto fields = [&] {
    std::istringstream words(line);
    size_t n = 0;
    for (std::string w; words >> w;) ++n;
    return n;
  };
  if (!next() || line != "1") return "protocol version: " + line;
  if (!next() || !next()) return "model and region";
  for (const char* list : {"receive ranges", "transmit ranges"}) {
    do {
      if (!next() || fields() != 7) return std::string(list) + ": " + line;
    } while (line != "0 0 0 0 0 0 0");
  }
  for (const char* list : {"tuning steps", "filters"}) {
    do {
      if (!next() || fields() != 2) return std::string(list) + ": " + line;
    } while (line != "0 0");
  }
  for (const char* value : {"max RIT", "max XIT", "max IF shift", "announces"}) {
    if (!next() || fields() != 1) return std::string(value) + ": " + line;
  }
  if (!next() || !next()) return "preamps and attenuators";
  for (const char* value :
       {"get functions", "set functions", "get levels", "set levels", "get parameters", "set parameters"}) {
    if (!next() || line.rfind("0x", 0) != 0) return std::string(value) + ": " + line;
  }
  while (next() && line != "done") {
    if (line.find('=') == std::string::npos) return "not key=value: " + line;
  }
  if (line != "done") return "no done line";
  return next() ? "lines after done" : "";
}

struct Step {
  std::string line, reply;
  bool pass = false;  // no line: the console makes a pass instead
};
const Step kPass{"", "", true};
const std::string kDumpState = "<capabilities block>";

struct ClientSession {
  const char* name;
  std::vector<Step> steps;
  Commands writes;  // what the radio got, in order
};

void PrintTo(const ClientSession& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<Step> kPoll14074 = {
    {"v", "VFOA\n"}, {"s", "0\nVFOA\n"}, {"f", "14074000\n"}, {"m", "USB\n2400\n"}, {"t", "0\n"}};

std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const ClientSession kSessions[] = {
    {"WsjtX",
     Join({{{"\\chk_vfo", "0\n"},
            {"\\dump_state", kDumpState},
            {"v", "VFOA\n"},
            {"f", "14195000\n"},
            {"f", "14195000\n"},
            {"s", "0\nVFOA\n"},
            {"m", "USB\n2400\n"},
            // Its step probe: each read right after the write must show the radio's 10 Hz step.
            {"F 14074055.000000", "RPRT 0\n"},
            {"f", "14074060\n"},
            kPass,
            {"f", "14074060\n"},
            {"F 14074051.000000", "RPRT 0\n"},
            {"f", "14074050\n"},
            {"F 14074000.000000", "RPRT 0\n"},
            {"f", "14074000\n"}},
           kPoll14074,
           {kPass},
           kPoll14074,
           // Band change with split on the radio.
           {{"F 7074000.000000", "RPRT 0\n"},
            {"S 1 VFOB", "RPRT 0\n"},
            {"I 7074000.000000", "RPRT 0\n"},
            {"v", "VFOA\n"},
            {"s", "1\nVFOB\n"},
            {"f", "7074000\n"},
            {"i", "7074000\n"},
            kPass,
            {"s", "1\nVFOB\n"},
            {"f", "7074000\n"},
            {"m", "USB\n2400\n"},
            {"t", "0\n"},
            // Tune.
            {"T 1", "RPRT 0\n"},
            {"t", "1\n"},
            kPass,
            {"t", "1\n"},
            {"T 0", "RPRT 0\n"},
            {"t", "0\n"},
            kPass,
            {"v", "VFOA\n"},
            {"s", "1\nVFOB\n"},
            {"f", "7074000\n"},
            {"m", "USB\n2400\n"},
            {"t", "0\n"},
            // Exit.
            {"T 0", "RPRT 0\n"},
            {"q", "RPRT 0\n"},
            kPass}}),
     {{0x06, 0x74, 0x40, 0x01, 0x0A},  // each probe goes before its answer
      {0x05, 0x74, 0x40, 0x01, 0x0A},
      {0x00, 0x74, 0x40, 0x01, 0x0A},
      {0x00, 0x74, 0x70, 0x00, 0x0A},
      {0x00, 0x00, 0x00, 0x01, 0x01},
      {0x00, 0x74, 0x70, 0x00, 0x8A},
      {0x00, 0x00, 0x00, 0x01, 0x0F},
      {0x00, 0x00, 0x00, 0x00, 0x0F},
      {0x00, 0x00, 0x00, 0x00, 0x0F}}},
    {"Fldigi",
     {{"\\chk_vfo", "0\n"},
      {"\\dump_state", kDumpState},
      {"f", "14195000\n"},
      {"m", "USB\n2400\n"},
      kPass,
      {"f", "14195000\n"},
      {"m", "USB\n2400\n"},
      {"F 14070000.000000", "RPRT 0\n"},
      {"f", "14070000\n"},
      {"m", "USB\n2400\n"},
      kPass,
      {"f", "14070000\n"},
      {"m", "USB\n2400\n"},
      {"T 3", "RPRT 0\n"},
      kPass,
      {"f", "14070000\n"},
      {"m", "USB\n2400\n"},
      {"T 0", "RPRT 0\n"},
      kPass,
      {"f", "14070000\n"},
      {"m", "USB\n2400\n"}},
     {{0x00, 0x70, 0x40, 0x01, 0x0A}, {0x00, 0x00, 0x00, 0x01, 0x0F}, {0x00, 0x00, 0x00, 0x00, 0x0F}}},
};

class ClientSessions : public ::testing::TestWithParam<ClientSession> {};

TEST_P(ClientSessions, EveryLineGetsItsExactReplyAndTheRadioItsWrites) {
  const ClientSession& c = GetParam();
  rigctl::RadioView view;
  ConsoleOnRadio console(view);
  console.pass();  // the client connects to a console that is monitoring
  {
    rigctl::Session session(view);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.pass) {
        console.pass();
        continue;
      }
      SCOPED_TRACE("line " + std::to_string(i) + ": " + step.line);
      std::string reply = session.receive(step.line + "\n", 0);
      for (int k = 0; k < 10 && session.waiting(); ++k) {
        console.free_line();
        reply += session.resume(0);
      }
      if (step.reply == kDumpState) {
        EXPECT_EQ(ClientReadOfDumpState(reply), "");
      } else {
        EXPECT_EQ(reply, step.reply);
      }
    }
  }
  console.pass();
  EXPECT_EQ(console.writes, c.writes);
}

INSTANTIATE_TEST_SUITE_P(Clients, ClientSessions, ::testing::ValuesIn(kSessions),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
