// The flrig door's HTTP side on loopback: bad requests of every kind are answered (an HTTP
// error, or a fault) and the next client is served; a client that never reads is dropped; a
// connection that keyed the transmitter and goes unkeys it. The main flow is this test thread:
// it waits on the real clock (woken by the server's watcher), polls the server and lets the
// radio answer, as the console would between its exchanges.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_clock.h"
#include "host/net/flrig_server.h"
#include "rigctl/view_fixture.h"

namespace {

using cat::Command;
constexpr auto kDeadline = std::chrono::seconds(10);

std::string post(const std::string& body, const std::string& head = "Host: 127.0.0.1:12345\r\n",
                 const std::string& path = "/RPC2") {
  return "POST " + path + " HTTP/1.1\r\n" + head +
         "Content-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
std::string call(const std::string& method, const std::string& params = "") {
  return "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method + "</methodName>" + params +
         "</methodCall>\r\n";
}
const std::string kGetVfo = post(call("rig.get_vfoA"));

class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int small = 4096;  // so that answers nobody reads fill the buffers soon
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Client() { close_now(); }
  // What the socket takes now.
  void send_some(std::string& bytes) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) bytes.erase(0, static_cast<size_t>(n));
  }
  void read_some() {
    char chunk[4096];
    for (;;) {
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        received.append(chunk, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
      return;
    }
  }
  void close_now() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::string received;
  bool closed = false;

 private:
  int fd_ = -1;
};

class Server : public ::testing::Test {
 protected:
  Server() {
    read_everything(view, clock.now_us());
    settings.port = 0;
    settings.idle_s = 1;
    settings.max_connections = 3;
    settings.max_body_bytes = 4096;
    settings.max_headers = 16;
  }
  void start() {
    server = std::make_unique<host::FlrigServer>(view, clock, settings);
    const pc::Outcome started = server->start();
    ASSERT_TRUE(started) << started.why();
  }

  // The main flow until done or the deadline: the clients send what they have, the server
  // answers, the radio answers its reads, the clients read (all but the ones that never do).
  bool run_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
      for (size_t i = 0; i < clients.size(); ++i) clients[i]->send_some(to_send[i]);
      server->poll();
      for (const auto& c : drain(view, clock.now_us()))
        if (!rigctl::item_read_by(c)) wire.push_back(c);
      for (size_t i = 0; i < clients.size(); ++i)
        if (reads[i]) clients[i]->read_some();
      if (done()) return true;
      clock.wait_until(std::min(clock.now_us() + 100'000, server->next_event_us()));
    }
    return done();
  }
  Client& connect(std::string bytes, bool reading = true) {
    clients.push_back(std::make_unique<Client>(server->port()));
    to_send.push_back(std::move(bytes));
    reads.push_back(reading);
    return *clients.back();
  }
  // One client's whole conversation: what it got once the server answered or closed.
  std::string exchange(const std::string& bytes, const std::string& until = "</methodResponse>") {
    Client& c = connect(bytes);
    run_until([&] { return c.closed || c.received.find(until) != std::string::npos; });
    return c.received;
  }

  host::HostClock clock;
  rigctl::RadioView view;
  host::FlrigServerSettings settings;
  std::unique_ptr<host::FlrigServer> server;
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::string> to_send;
  std::vector<bool> reads;
  std::vector<Command> wire;
};

struct BadRequest {
  const char* name;
  std::string bytes;
  std::string answer_start;  // the status line, and for faults the fault's code
  std::string fault = "";
};

const BadRequest kBadRequests[] = {
    {"not a POST", "GET /RPC2 HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 405"},
    {"another path", post(call("rig.get_vfoA"), "Host: localhost\r\n", "/index.html"), "HTTP/1.1 404"},
    {"a Host by name", post(call("rig.get_vfoA"), "Host: example.org:12345\r\n"), "HTTP/1.1 403"},
    {"too many header fields",
     post(
         call("rig.get_vfoA"), std::string("Host: localhost\r\n") +
                                   [] {
                                     std::string h;
                                     for (int i = 0; i < 20; ++i)
                                       h += "X-Field-" + std::to_string(i) + ": x\r\n";
                                     return h;
                                   }()),
     "HTTP/1.1 431"},
    {"a head larger than a connection may hold",
     post(call("rig.get_vfoA"), "X-Big: " + std::string(40000, 'x') + "\r\n"), "HTTP/1.1 431"},
    {"a body said to be huge",
     "POST /RPC2 HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000000\r\n\r\n<methodCall>",
     "HTTP/1.1 413"},
    {"a huge body in chunks",
     "POST /RPC2 HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n" +
         [] {
           std::string chunks;
           for (int i = 0; i < 10; ++i) chunks += "400\r\n" + std::string(1024, 'x') + "\r\n";
           return chunks + "0\r\n\r\n";
         }(),
     "HTTP/1.1 413"},
    {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 garbage\r\n\r\n", 24),
     "HTTP/1.1 400"},
    {"a body that is not XML", post("this is not XML"), "HTTP/1.1 200", "<i4>-5</i4>"},
    {"an unknown method", post(call("rig.frobnicate")), "HTTP/1.1 200",
     "rig.frobnicate: unknown method name"},
    {"a value of the wrong type",
     post(call("rig.set_ptt", "<params><param><value><string>on</string></value></param></params>")),
     "HTTP/1.1 200", "<i4>-2</i4>"},
    {"a method the radio cannot do", post(call("rig.get_notch")), "HTTP/1.1 200", "<i4>-3</i4>"},
};

void PrintTo(const BadRequest& r, std::ostream* os) {
  *os << r.name;
}

class BadRequests : public Server, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadRequests, AreAnsweredAndTheNextClientIsServed) {
  const BadRequest& r = GetParam();
  start();
  const std::string answer = exchange(r.bytes, r.fault.empty() ? "\r\n\r\n" : "</methodResponse>");
  EXPECT_EQ(answer.rfind(r.answer_start, 0), 0u) << answer << (clients.back()->closed ? "(closed)" : "");
  if (!r.fault.empty()) {
    EXPECT_NE(answer.find(r.fault), std::string::npos) << answer;
  }
  EXPECT_NE(exchange(kGetVfo).find("<string>14195000</string>"), std::string::npos);
  EXPECT_TRUE(wire.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BadRequests, ::testing::ValuesIn(kBadRequests), [](const auto& p) {
  std::string name;
  for (const char* c = p.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

// What Hamlib sends: its client id before the call, "Host: :12345" whatever the port, and
// several calls on one kept-alive connection.
TEST_F(Server, HamlibsRequestsAreAnsweredOnOneConnection) {
  start();
  const std::string hamlib = "Host: :12345\r\nUser-Agent: XMLRPC++ 0.8\r\n";
  auto with_id = [](std::string body) {
    return body.insert(body.find("<methodCall>"), "<?clientid=\"hamlib(77)\"?>\r\n");
  };
  Client& c =
      connect(post(with_id(call("rig.get_vfoA")), hamlib) + post(with_id(call("rig.get_modeA")), hamlib));
  ASSERT_TRUE(run_until([&] { return c.received.find("USB") != std::string::npos; })) << c.received;
  EXPECT_NE(c.received.find("<string>14195000</string>"), std::string::npos);
  EXPECT_FALSE(c.closed);
}

// A client that sends calls and never reads the answers: dropped once nothing moves for the
// idle time, while another client is answered.
TEST_F(Server, AClientThatNeverReadsIsDroppedAndTheOthersAreServed) {
  start();
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += kGetVfo;
  Client& silent = connect(flood, /*reading=*/false);
  const auto filled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  run_until([&] { return std::chrono::steady_clock::now() > filled; });
  Client& other = connect(kGetVfo);
  ASSERT_TRUE(run_until([&] { return other.received.find("</methodResponse>") != std::string::npos; }));
  reads.front() = true;
  EXPECT_TRUE(run_until([&] { return silent.closed; })) << "the client that never read is still connected";
}

// Over the connection limit a client waits until a connection is closed for being idle.
TEST_F(Server, OverTheConnectionLimitAClientWaitsForAnIdleOneToGo) {
  start();
  std::vector<Client*> held;
  for (int i = 0; i < 3; ++i) held.push_back(&connect("POST /RPC2 HTTP/1.1\r\n"));  // a head, never ended
  const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  run_until([&] { return std::chrono::steady_clock::now() > soon; });
  Client& over = connect(kGetVfo);
  run_until([&] { return std::chrono::steady_clock::now() > soon + std::chrono::milliseconds(300); });
  EXPECT_TRUE(over.received.empty());
  ASSERT_TRUE(run_until([&] { return over.received.find("</methodResponse>") != std::string::npos; }));
  for (Client* c : held) EXPECT_TRUE(c->closed);
}

// A connection that keyed the transmitter and goes: the radio is unkeyed.
TEST_F(Server, AKeyingClientThatGoesUnkeysTheTransmitter) {
  start();
  Client& c = connect(post(call("rig.set_ptt", "<params><param><value><i4>1</i4></value></param></params>")));
  ASSERT_TRUE(run_until([&] { return c.received.find("</methodResponse>") != std::string::npos; }));
  EXPECT_EQ(wire, (std::vector<Command>{{0, 0, 0, 1, 0x0F}}));
  c.close_now();
  EXPECT_TRUE(run_until([&] { return wire.size() == 2; }));
  EXPECT_EQ(wire.back(), (Command{0, 0, 0, 0, 0x0F}));
}

TEST_F(Server, APortTakenIsSaidAndNotFatal) {
  start();
  settings.port = server->port();
  host::FlrigServer second(view, clock, settings);
  const pc::Outcome taken = second.start();
  EXPECT_FALSE(taken);
  EXPECT_EQ(taken.why(), "flrig port " + std::to_string(settings.port) + " already in use");
}

}  // namespace
