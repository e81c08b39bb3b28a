// The same commands to the reference server (Hamlib's rigctld on mpsim) and to our session
// over what the console reads from the same mpsim: the replies agree wherever both can answer,
// and the writes put the same bytes on the wire. Where they cannot agree the row says why,
// and our reply is checked on its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <iostream>
#include <sstream>

#include "mpsim/sim_process.h"
#include "support/free_port.h"
#include "rigctl/session.h"
#include "view_fixture.h"

namespace {

struct Row {
  const char* command;
  // Empty: the reference gives the same reply. Else why it differs, and ours.
  const char* differs = nullptr;
  const char* ours = nullptr;
};

// VFO A 14 195 004.375 Hz (raw steps not a multiple of 16) USB, VFO B 7074 kHz CW (mode 2,
// other-side bit clear), split on, meters at odd values.
const std::vector<std::string> kSimState = {
    "--record-a", "00 01 5A 8E C7 00 00 01 11 00 00 00 00 00 00 00",
    "--vfo-b-hz", "7074000", "--mode-b", "CW", "--flags", "09,20,10,00,00,00",
    "--meter", "00=120", "--meter", "85=40", "--meter", "81=20", "--meter", "80=100", "--s-meter-jitter", "0"};

const Row kRows[] = {
    {"f"},
    {"+f"},
    {"m"},
    {";m"},
    {"|v"},
    {"s"},
    {"+s"},
    {"i"},
    {"t"},
    {"l STRENGTH"},
    {"+l STRENGTH"},
    {"l RAWSTR"},
    {"l SWR"},
    {"l ALC"},
    {"l RFPOWER"},
    {"l AF"},
    {"\\get_vfo_info VFOA"},
    {"\\get_powerstat"},
    {"\\chk_vfo"},
    {"x", "the reference gives VFO A's mode as the split mode", "CWR\n2400\n"},
    {"\\get_vfo_info VFOB", "the reference gives VFO A's mode for VFO B", "7074000\nCWR\n2400\n1\n0\n"},
    {"\\get_lock_mode", "the reference adds RPRT 0 to the plain value; its own client wants a plain 0", "0\n"},
    {"F 14074055.000000"},
    {"f"},
    {"I 7074010"},
    {"+i"},
    {"M CW 500"},
    {"m", "the reference repeats the passband asked for; the radio keeps its filters", "CW\n2400\n"},
    {"M RTTY -1"},
    {"M PKTUSB 0", "the radio has no packet USB mode; the reference sends RTTY-U for it", "RPRT -1\n"},
    {"T 1"},
    {"t"},
    {"T 0"},
    {"S 0 VFOA"},
    {"s"},
    {"S 1 VFOB"},
    {"F -5", "the reference sends it to the radio as 95516.15 kHz", "RPRT -1\n"},
    {"F 50000", "the reference sends it, and then reads back 50000 the radio refused", "RPRT -1\n"},
    {"V VFOB"},
    {"+v"},
    {"f"},
    {"V VFOA"},
    {"X USB 0", "the radio's mode command sets VFO A only; the reference sends 00 00 00 81 0C", "RPRT -11\n"},
    {"+\\dump_state", "capabilities: ours are a network server's, the reference's the backend's", nullptr},
    {"q"},
};

// A set command's opcodes; everything else on the wire is a read.
bool is_write(uint8_t opcode) {
  return opcode == 0x0A || opcode == 0x8A || opcode == 0x0F || opcode == 0x01 || opcode == 0x0C;
}

// The write commands received since `from` in mpsim's log ("12.3 rx 06 74 40 01 0A | ...").
std::vector<cat::Command> writes_logged(const std::string& log, size_t from) {
  std::vector<cat::Command> out;
  std::istringstream lines(log.substr(std::min(from, log.size())));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t rx = line.find(" rx ");
    if (rx == std::string::npos || line.size() < rx + 18) continue;
    cat::Command c{};
    for (size_t i = 0; i < 5; ++i) c[i] = static_cast<uint8_t>(std::stoul(line.substr(rx + 4 + 3 * i, 2), nullptr, 16));
    if (is_write(c[4])) out.push_back(c);
  }
  return out;
}

// The reference server as a child process on 127.0.0.1.
class Reference {
 public:
  Reference(const std::string& device, int port, const std::string& output) {
    std::vector<std::string> args = {"rigctld", "-m", "1024", "-r", device, "-s", "4800", "-T", "127.0.0.1", "-t", std::to_string(port)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawnp(&pid_, "rigctld", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Reference() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    wait_child_exit(pid_);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// A client connection; a reply is what comes until the line count or status line expected,
// plus anything that follows at once.
class Connection {
 public:
  explicit Connection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Connection() { close(fd_); }
  bool connected() const { return connected_; }

  std::string ask(const std::string& line, size_t lines_expected) {
    const std::string out = line + "\n";
    if (send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return "<send failed>";
    std::string reply;
    const auto end = SteadyClock::now() + std::chrono::seconds(5);
    for (;;) {
      const bool complete = !reply.empty() && reply.back() == '\n' &&
                            (count_lines(reply) >= lines_expected || reply.find("RPRT ") != std::string::npos);
      const int wait_ms = complete ? 150 : static_cast<int>(std::max<int64_t>(
                                              0, std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count()));
      pollfd p{fd_, POLLIN, 0};
      if (wait_ms == 0 || poll(&p, 1, wait_ms) <= 0) return reply;
      char chunk[4096];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return reply;
      reply.append(chunk, static_cast<size_t>(n));
    }
  }

  static size_t count_lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// What the console would have read from the radio: the status update, the flags, every meter.
void read_like_the_console(const std::string& device, rigctl::RadioView& view) {
  Client radio(device);
  ASSERT_TRUE(radio.ok());
  const Bytes status = radio.exchange({0x00, 0x00, 0x00, 0x03, 0x10}, 32);
  ASSERT_EQ(status.size(), 32u);
  cat::VfoRecordBytes a{}, b{};
  std::copy(status.begin(), status.begin() + 16, a.begin());
  std::copy(status.begin() + 16, status.end(), b.begin());
  view.status_update(view.command_sent(), a, b, 0);
  const Bytes flags = radio.exchange({0x00, 0x00, 0x00, 0x01, 0xFA}, 6);
  ASSERT_EQ(flags.size(), 6u);
  cat::FlagBytes f{};
  std::copy(flags.begin(), flags.end(), f.begin());
  view.flags_read(view.command_sent(), f, 0);
  for (const auto& [code, _] : cat::MeterTable) {
    const Bytes meter = radio.exchange({code, 0x00, 0x00, 0x00, 0xF7}, 5);
    ASSERT_EQ(meter.size(), 5u);
    view.meter_read(code, meter[0], 0);
  }
}

TEST(Differential, RepliesAndWiresAgreeWithTheReferenceServer) {
  if (std::system("command -v rigctld > /dev/null 2>&1") != 0) GTEST_SKIP() << "rigctld (libhamlib-utils) is not installed";
  ScratchDir dir;
  const std::string link = dir.path + "/radio", log = dir.path + "/log";
  std::vector<std::string> args = {"--latency-ms", "0", "--no-pacing", "--link", link};
  args.insert(args.end(), kSimState.begin(), kSimState.end());
  SimProcess sim(args, log);
  ASSERT_FALSE(sim.next_line().empty());

  rigctl::RadioView view;
  read_like_the_console(link, view);
  if (HasFatalFailure()) return;
  rigctl::Session ours(view);

  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  Reference reference(link, port, dir.path + "/rigctld.out");
  ASSERT_TRUE(reference.started());
  std::unique_ptr<Connection> theirs;
  ASSERT_TRUE(eventually([&] {
    theirs = std::make_unique<Connection>(port);
    return theirs->connected();
  })) << read_file(dir.path + "/rigctld.out");

  std::ostringstream differences;
  for (const Row& row : kRows) {
    const size_t log_before = read_file(log).size();
    std::vector<cat::Command> expected_wire;
    const std::string mine = converse(view, ours, std::string(row.command) + "\n", &expected_wire);
    const std::string reference_reply = theirs->ask(row.command, Connection::count_lines(mine));
    if (!row.differs) {
      EXPECT_EQ(mine, reference_reply) << row.command;
    } else {
      if (row.ours) {
        EXPECT_EQ(mine, row.ours) << row.command;
      }
      differences << "  " << row.command << ": " << row.differs << "\n";
    }
    if (!row.differs) {
      // The reference's writes reach the log once it has answered; ours are in the queue.
      EXPECT_TRUE(eventually([&] { return writes_logged(read_file(log), log_before).size() >= expected_wire.size(); }));
      EXPECT_EQ(writes_logged(read_file(log), log_before), expected_wire) << row.command;
    }
  }
  EXPECT_TRUE(ours.finished());
  std::cout << "Where the replies differ:\n" << differences.str();

  // Our dump_state keeps the fields a client counts: protocol 1, the two end-of-range lines and
  // the "done" line.
  rigctl::Session fresh(view);
  const std::string block = fresh.receive("\\dump_state\n", 0);
  EXPECT_EQ(block.rfind("1\n2\n0\n", 0), 0u);
  EXPECT_NE(block.find("\nrig_model=2\n"), std::string::npos);
  EXPECT_EQ(block.substr(block.size() - 5), "done\n");
}

}  // namespace
