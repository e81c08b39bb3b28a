// The server's TCP side on loopback: several clients at once, garbage, a flood from a client
// that never reads, clients that vanish, more clients than allowed. The main flow is this test
// thread: it waits on the real clock (woken by the clients' sockets), polls the listener and
// drains the writes as the console would between its exchanges.
#include "host/net/rigctl_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "host/host_clock.h"
#include "view_fixture.h"

namespace {

using Commands = std::vector<cat::Command>;

constexpr auto kDeadline = std::chrono::seconds(10);
constexpr uint64_t kLongUs = 10'000'000;
const cat::Command kPttOn{0, 0, 0, 1, 0x0F}, kPttOff{0, 0, 0, 0, 0x0F};

// How a client's conversation ends.
enum class Ending {
  Stays,      // gets its answers and stays connected
  Closed,     // gets its answers, then the server closes (q, or over the connection limit)
  Vanishes,   // gets its answers, then resets the connection
  Hangs,      // sends and closes at once, without reading
  Floods,     // sends for ever and never reads: the server drops it
};

struct ClientScript {
  std::vector<std::string> send;  // one piece each time round the main flow
  std::string reply;              // all it must receive
  Ending ending = Ending::Stays;
};

struct Scenario {
  const char* name;
  std::vector<ClientScript> clients;
  Commands wire = {};
  uint64_t idle_us = 30'000'000;  // at the limit, an idle client older than this gives its place
};

std::string repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

const Scenario kScenarios[] = {
    {"several clients at once",
     {{{"f\n"}, "14195000\n"}, {{"m\nv\n"}, "USB\n2400\nVFOA\n"}, {{"+t\n"}, "get_ptt:\nPTT: 0\nRPRT 0\n"}}},
    {"a line over several packets", {{{"F 1407", "4055\nf", "\n"}, "RPRT 0\n14074060\n"}}, {{0x06, 0x74, 0x40, 0x01, 0x0A}}},
    {"garbage and an overlong line are answered, the connection lives",
     {{{std::string("\x00\xff\x01zz\n", 6), std::string(3000, 'A') + "\nf\n"}, "RPRT -8\nRPRT -8\n14195000\n"}}},
    {"quit closes after the answer", {{{"f\nq\nf\n"}, "14195000\nRPRT 0\n", Ending::Closed}}},
    {"a client that keyed and vanished is unkeyed",
     {{{"T 1\n"}, "RPRT 0\n", Ending::Vanishes}, {{"f\n"}, "14195000\n"}}, {kPttOn, kPttOff}},
    {"a client gone before its answers costs no signal",
     {{{repeat("f\n", 1000)}, "", Ending::Hangs}, {{"s\n"}, "0\nVFOA\n"}}},
    {"a client that never reads is dropped, the others are answered",
     {{{}, "", Ending::Floods}, {{"i\n"}, "7050000\n"}}},
    {"over the connection limit, none idle: told why and closed",
     {{{"f\n"}, "14195000\n"}, {{"v\n"}, "VFOA\n"}, {{"t\n"}, "0\n"},
      {{}, "rigctld: 3 clients connected, none idle for 30 s\n", Ending::Closed}}},
    {"at the connection limit the longest idle client gives its place",
     {{{}, "", Ending::Closed}, {{"v\n"}, "VFOA\n"}, {{"t\n"}, "0\n"}, {{"f\n"}, "14195000\n"}},
     {},
     0},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class TestClient {
 public:
  explicit TestClient(uint16_t port, bool ipv6 = false) {
    fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int small = 4096;  // so that a flood fills the buffers soon
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Completes at once on loopback, or soon.
    if (ipv6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(port);
      a.sin6_addr = in6addr_loopback;
      connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
  }
  ~TestClient() {
    if (fd_ >= 0) close(fd_);
  }

  // Sends what the socket takes now; false once the server has dropped the connection.
  bool send_some(std::string_view bytes) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
  }
  void read_some() {
    if (!reading) return;
    char chunk[4096];
    for (;;) {
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        received += std::string(chunk, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
      return;
    }
  }
  void reset() {
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd_);
    fd_ = -1;
  }
  void close_now() {
    close(fd_);
    fd_ = -1;
  }

  std::string received;
  bool closed = false;
  bool reading = true;

 private:
  int fd_ = -1;
};

class ListenerTable : public ::testing::TestWithParam<Scenario> {
 protected:
  ListenerTable() {
    read_everything(view, clock.now_us());
    settings.port = 0;
    settings.max_connections = 3;
    settings.max_output_bytes = 64 * 1024;
    settings.stall_us = 300'000;
  }

  // The main flow: wait (woken by the sockets), poll, drain the writes; until done or the
  // deadline.
  // `send` sends the clients' next pieces and says whether more are to come (then the loop
  // goes round again at once).
  bool run_until(const std::function<bool()>& done, const std::function<bool()>& send = [] { return false; }) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
      const bool more = send();
      listener->poll();
      // The radio answers the reads made for clients when values grow old.
      for (const auto& c : drain(view, clock.now_us()))
        if (!rigctl::item_read_by(c)) wire.push_back(c);
      for (auto& c : clients) c->read_some();
      if (done()) return true;
      // As the machine waits: until a client's socket is ready or the listener's next time.
      if (!more) clock.wait_until(std::min(clock.now_us() + 1'000'000, listener->next_event_us()));
    }
    return done();
  }

  host::HostClock clock;
  rigctl::RadioView view;
  host::RigctlListenerSettings settings;
  std::unique_ptr<host::RigctlListener> listener;
  std::vector<std::unique_ptr<TestClient>> clients;
  Commands wire;
};

std::string test_name(const char* text) {
  std::string name;
  for (; *text; ++text) name += std::isalnum(static_cast<unsigned char>(*text)) ? *text : '_';
  return name;
}

TEST_P(ListenerTable, EveryClientIsAnsweredOrDroppedAndTheOthersGoOn) {
  const Scenario& s = GetParam();
  settings.idle_us = s.idle_us;
  listener = std::make_unique<host::RigctlListener>(view, clock, settings);
  const pc::Outcome started = listener->start();
  ASSERT_TRUE(started) << started.why();
  EXPECT_TRUE(started.why().empty());

  // Connect in order, so that the listener accepts them in order.
  for (size_t i = 0; i < s.clients.size(); ++i) {
    clients.push_back(std::make_unique<TestClient>(listener->port()));
    const Ending e = s.clients[i].ending;
    clients[i]->reading = e != Ending::Floods && e != Ending::Hangs;
    const size_t expected = std::min(i + 1, settings.max_connections);
    ASSERT_TRUE(run_until([&] { return listener->connections() == expected; }));
  }

  std::vector<size_t> pieces_sent(s.clients.size(), 0);
  bool flooder_dropped = false;
  const std::string burst = repeat("f\n", 4096);
  const auto send_next = [&] {
    bool more = false;
    for (size_t i = 0; i < s.clients.size(); ++i) {
      const ClientScript& c = s.clients[i];
      if (c.ending == Ending::Floods && !flooder_dropped) flooder_dropped = !clients[i]->send_some(burst);
      if (pieces_sent[i] == c.send.size()) continue;
      EXPECT_TRUE(clients[i]->send_some(c.send[pieces_sent[i]])) << "client " << i;
      if (++pieces_sent[i] == c.send.size() && c.ending == Ending::Hangs) clients[i]->close_now();
      more = more || pieces_sent[i] < c.send.size();
    }
    return more;
  };
  const auto answered = [&] {
    for (size_t i = 0; i < s.clients.size(); ++i) {
      const Ending e = s.clients[i].ending;
      if (pieces_sent[i] < s.clients[i].send.size() || (e == Ending::Floods && !flooder_dropped)) return false;
      if (clients[i]->received.size() < s.clients[i].reply.size()) return false;
      if (e == Ending::Closed && !clients[i]->closed) return false;
    }
    return true;
  };
  ASSERT_TRUE(run_until(answered, send_next));
  for (size_t i = 0; i < s.clients.size(); ++i) {
    if (!clients[i]->reading) continue;
    EXPECT_EQ(clients[i]->received, s.clients[i].reply) << "client " << i;
    EXPECT_EQ(clients[i]->closed, s.clients[i].ending == Ending::Closed) << "client " << i;
  }

  // Those that go are gone from the listener; those that stay are still answered.
  size_t staying = 0;
  for (size_t i = 0; i < s.clients.size(); ++i) {
    if (s.clients[i].ending == Ending::Vanishes) clients[i]->reset();
    if (s.clients[i].ending == Ending::Stays) ++staying;
  }
  EXPECT_TRUE(run_until([&] { return listener->connections() == staying; })) << listener->connections();
  for (size_t i = 0; i < s.clients.size(); ++i) {
    if (s.clients[i].ending != Ending::Stays) continue;
    clients[i]->received.clear();
    EXPECT_TRUE(clients[i]->send_some("\\get_powerstat\n"));
    EXPECT_TRUE(run_until([&] { return clients[i]->received == "1\n"; })) << "client " << i << ": " << clients[i]->received;
  }
  EXPECT_EQ(wire, s.wire);
}

INSTANTIATE_TEST_SUITE_P(Loopback, ListenerTable, ::testing::ValuesIn(kScenarios), [](const auto& p) { return test_name(p.param.name); });

// Hamlib's own client, which counts the lines of \\dump_state and of every reply.
TEST_F(ListenerTable, HamlibsClientReadsAndWritesThroughIt) {
  if (std::system("command -v rigctl > /dev/null 2>&1") != 0) GTEST_SKIP() << "rigctl (libhamlib-utils) is not installed";
  listener = std::make_unique<host::RigctlListener>(view, clock, settings);
  ASSERT_TRUE(listener->start());
  const std::string command = "timeout 20 rigctl -m 2 -r 127.0.0.1:" + std::to_string(listener->port()) +
                              " f m v s t i x l STRENGTH l SWR F 14074055 f I 7074000 S 1 VFOB s i T 1 t T 0 M CW 0 m 2>&1";
  std::string output;
  std::thread client([&] {
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pipe) pclose(pipe);
  });
  std::atomic<bool> finished{false};
  std::thread watcher([&] {
    client.join();
    finished = true;
    clock.wake();
  });
  run_until([&] { return finished.load(); });
  watcher.join();
  EXPECT_EQ(output,
            "14195000\nUSB\n2400\nVFOA\n0\nVFOA\n0\n7050000\nLSB\n2400\n-20\n0.000000\n14074060\n"
            "1\nVFOB\n7074000\n1\nCW\n2400\n");
  EXPECT_EQ(wire, (Commands{{0x06, 0x74, 0x40, 0x01, 0x0A}, {0x00, 0x74, 0x70, 0x00, 0x8A}, {0, 0, 0, 1, 0x01},
                            kPttOn, kPttOff, {0, 0, 0, 3, 0x0C}}));
}

TEST_F(ListenerTable, ServesOnIpv6Loopback) {
  settings.address = "::1";
  listener = std::make_unique<host::RigctlListener>(view, clock, settings);
  if (const pc::Outcome started = listener->start(); !started)
    GTEST_SKIP() << "no IPv6 loopback here: " << started.why();
  clients.push_back(std::make_unique<TestClient>(listener->port(), /*ipv6=*/true));
  ASSERT_TRUE(run_until([&] { return listener->connections() == 1; }));
  EXPECT_TRUE(clients[0]->send_some("f\n"));
  EXPECT_TRUE(run_until([&] { return clients[0]->received == "14195000\n"; })) << clients[0]->received;
}

// A line waiting for the radio leaves the client's next lines in its socket; they end no wait
// meanwhile, and are read once the radio has answered.
TEST_F(ListenerTable, LinesHeldInTheSocketWhileOneWaitsForTheRadioEndNoWait) {
  rigctl::RadioView unread;  // nothing read yet: every line waits for the radio
  listener = std::make_unique<host::RigctlListener>(unread, clock, settings);
  ASSERT_TRUE(listener->start());
  clients.push_back(std::make_unique<TestClient>(listener->port()));
  const auto main_flow_once = [&] {
    clock.wait_until(std::min(clock.now_us() + 100'000, listener->next_event_us()));
    listener->poll();
  };
  for (const uint64_t until = clock.now_us() + kLongUs; listener->connections() == 0 && clock.now_us() < until;)
    main_flow_once();
  ASSERT_TRUE(clients[0]->send_some("f\n"));
  for (const uint64_t until = clock.now_us() + 20'000; clock.now_us() < until;) main_flow_once();
  ASSERT_TRUE(clients[0]->send_some("m\n"));
  int waits = 0;
  for (const uint64_t until = clock.now_us() + 200'000; clock.now_us() < until && waits < 10'000; ++waits)
    main_flow_once();
  EXPECT_LT(waits, 50) << "the held line ended every wait";
  read_everything(unread, clock.now_us());
  for (const uint64_t until = clock.now_us() + kLongUs; clients[0]->received.size() < 18 && clock.now_us() < until;) {
    main_flow_once();
    clients[0]->read_some();
  }
  EXPECT_EQ(clients[0]->received, "14195000\nUSB\n2400\n");
  listener.reset();  // before the view its sessions read
}

TEST(RigctlListener, APortAlreadyTakenIsANoticeNotAnEnd) {
  host::HostClock clock;
  rigctl::RadioView view;
  host::RigctlListenerSettings settings;
  settings.port = 0;
  host::RigctlListener first(view, clock, settings);
  ASSERT_TRUE(first.start());
  settings.port = first.port();
  host::RigctlListener second(view, clock, settings);
  const pc::Outcome taken = second.start();
  EXPECT_FALSE(taken);
  EXPECT_EQ(taken.why(), "rigctld port " + std::to_string(first.port()) + " already in use");
  second.poll();  // harmless

  settings.address = "10.0.0.300";
  host::RigctlListener third(view, clock, settings);
  const pc::Outcome unknown = third.start();
  EXPECT_FALSE(unknown);
  EXPECT_EQ(unknown.why(), "rigctld: no such address 10.0.0.300");
}

}  // namespace
