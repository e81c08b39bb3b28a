// The browser view's server over real loopback sockets: the caps and checks on what a request
// may be, the token, the connection limit, and a viewer's messages both ways.
#include "host/net/web_server.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "host/host_clock.h"
#include "host_net/web_clients.h"
#include "web/picture.h"

namespace {

using namespace web_clients;

class WebServerTest : public testing::Test {
 protected:
  void start(host::WebServerSettings settings = {}) {
    settings.port = 0;
    server_.emplace(clock_, settings);
    ASSERT_TRUE(server_->start().ok());
    port_ = server_->port();
  }

  host::HostClock clock_;
  std::optional<host::WebServer> server_;
  uint16_t port_ = 0;
};

// How many times the server's thread has been run: each wake of it counts.
std::optional<uint64_t> server_thread_runs() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != host::WebServer::kThreadName) continue;
    std::ifstream stat(task.path() / "schedstat");
    uint64_t on_cpu_ns = 0, waited_ns = 0, runs = 0;
    if (stat >> on_cpu_ns >> waited_ns >> runs) return runs;
  }
  return std::nullopt;
}

TEST_F(WebServerTest, APictureHandedOverWhileNobodyWatchesWakesTheServerOnce) {
  start();
  const std::optional<uint64_t> before = server_thread_runs();
  ASSERT_TRUE(before);
  screen::Framebuffer fb;
  fb.fill_span(0, 799, 0, 4);
  auto frame = std::make_shared<const web::Frame>(web::copy_frame(fb, nullptr));
  server_->publish_frame(frame);
  ASSERT_TRUE(eventually([&] { return server_thread_runs() > before; }));
  std::this_thread::sleep_for(50ms);
  // Its picture turns come every 80 ms, for a viewer: with none, the thread sleeps on.
  const std::optional<uint64_t> taken = server_thread_runs();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(server_thread_runs(), taken);

  // The picture waited all the same: the next viewer's hello brings it.
  Viewer viewer(port_);
  EXPECT_EQ(viewer.read_json()["type"], "hello");
  std::vector<uint8_t> seen(frame->pixels().size(), 0xEE);
  ASSERT_TRUE(web::apply_picture(viewer.read(), seen));
  EXPECT_EQ(seen, frame->pixels());
}

TEST_F(WebServerTest, BadRequestsGetTheirStatusAndGarbageIsClosed) {
  start();
  std::string many_fields;
  for (int i = 0; i < 40; ++i) many_fields += "X-Field-" + std::to_string(i) + ": 1\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
    bool closes;
  };
  const Case cases[] = {
      {"the page", get(port_, "/"), 200, false},
      {"a head past 8 kB", get(port_, "/", "X-Long: " + std::string(9000, 'a') + "\r\n"), 431, true},
      {"too many header fields", get(port_, "/", many_fields), 431, true},
      {"garbage", std::string("\x16\x03\x01\x02\x00 hello\r\n\r\n"), 400, true},
      {"a body",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nContent-Length: 5\r\n\r\nhello",
       413, true},
      {"chunked body", get(port_, "/", "Transfer-Encoding: chunked\r\n"), 413, true},
      {"another method", "DELETE / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n", 405,
       false},
      {"a foreign Host", "GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) + "\r\n\r\n", 403,
       false},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", 403, false},
      {"no such file", get(port_, "/secret.txt"), 404, false},
      {"history past ten minutes", get(port_, "/api/history.csv?seconds=601"), 400, false},
      {"history of nothing", get(port_, "/api/history.csv?seconds=0"), 400, false},
      {"history", get(port_, "/api/history.csv?seconds=5"), 200, false},
      {"a foreign Origin", upgrade(port_, "Origin: http://evil.example\r\n"), 403, false},
      {"the page's Origin", upgrade(port_, "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n"), 101,
       false},
      {"no Origin: a script", upgrade(port_, ""), 101, false},
      {"/ws without an upgrade", get(port_, "/ws"), 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(port_);
    ASSERT_TRUE(client.connected());
    client.send(c.request);
    const RawClient::Response r = client.response();
    EXPECT_EQ(r.status, c.status) << r.head;
    if (c.closes) {
      EXPECT_TRUE(client.closed());
    }
  }
  // A keep-alive connection answers request after request.
  RawClient client(port_);
  client.send(get(port_, "/api/radio") + get(port_, "/index.html"));
  const RawClient::Response radio = client.response();
  EXPECT_EQ(radio.status, 200);
  EXPECT_NE(radio.head.find("Content-Type: application/json"), std::string::npos);
  EXPECT_NE(radio.head.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_TRUE(json::parse(radio.body)["vfo_a"].is_null());
  EXPECT_NE(radio.head.find("X-Frame-Options: DENY"), std::string::npos);
  EXPECT_EQ(client.response().status, 200);
}

TEST_F(WebServerTest, TokenInHeaderCookieOrOnceInTheAddress) {
  host::WebServerSettings settings;
  settings.token = "0123456789abcdef0123";
  start(settings);
  struct Case {
    const char* what;
    std::string target, headers;
    int status;
  };
  const Case cases[] = {
      {"none", "/", "", 401},
      {"a wrong one", "/", "Authorization: Bearer 0123456789abcdef0124\r\n", 401},
      {"the header", "/api/radio", "Authorization: Bearer 0123456789abcdef0123\r\n", 200},
      {"the cookie", "/", "Cookie: a=b; mpconsole_token=0123456789abcdef0123\r\n", 200},
      {"a WebSocket without it", "/ws", "Upgrade: websocket\r\nConnection: Upgrade\r\n", 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(port_);
    client.send(get(port_, c.target, c.headers));
    EXPECT_EQ(client.response().status, c.status);
  }
  RawClient client(port_);
  client.send(get(port_, "/?view=picture&token=0123456789abcdef0123"));
  const RawClient::Response r = client.response();
  EXPECT_EQ(r.status, 303);
  EXPECT_NE(r.head.find("Location: /?view=picture\r\n"), std::string::npos) << r.head;
  EXPECT_NE(
      r.head.find("Set-Cookie: mpconsole_token=0123456789abcdef0123; HttpOnly; SameSite=Strict; Path=/\r\n"),
      std::string::npos)
      << r.head;
}

TEST_F(WebServerTest, TheConnectionPastTheLimitIsToldSoAndRoomComesBack) {
  host::WebServerSettings settings;
  start(settings);
  std::vector<std::unique_ptr<RawClient>> held;
  for (size_t i = 0; i < settings.max_connections; ++i) held.push_back(std::make_unique<RawClient>(port_));
  ASSERT_TRUE(eventually([&] { return server_->connections() == settings.max_connections; }));
  RawClient extra(port_);
  extra.send(get(port_, "/"));
  EXPECT_EQ(extra.response().status, 503);
  EXPECT_TRUE(extra.closed());
  held.pop_back();
  ASSERT_TRUE(eventually([&] { return server_->connections() < settings.max_connections; }));
  RawClient next(port_);
  next.send(get(port_, "/"));
  EXPECT_EQ(next.response().status, 200);
}

TEST_F(WebServerTest, AViewerGetsThePictureNoticesAndPointsAndItsKeysReachTheMainFlow) {
  start();
  screen::Framebuffer fb;
  fb.fill_span(0, 799, 0, 4);
  auto first = std::make_shared<const web::Frame>(web::copy_frame(fb, nullptr));
  server_->publish_frame(first);
  // Points of a second ago: the history's window ends now.
  const uint64_t t = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()) -
                     1000;
  server_->add_point({t, {96, 0, std::nullopt, 3}});
  server_->publish_notice("no reply from radio");
  RawClient probe(port_);
  ASSERT_TRUE(eventually([&] {
    probe.send(get(port_, "/api/history.csv?seconds=600"));
    return probe.response().body.find(",96,0,,3\n") != std::string::npos;
  }));
  // Handed over with nobody watching, so with no wake: a viewer that joins finds it all the same.
  server_->add_point({t + 100, {95, 1, 2, 3}});

  Viewer viewer(port_);
  const json hello = viewer.read_json();
  EXPECT_EQ(hello["type"], "hello");
  EXPECT_EQ(hello["width"], 800);
  EXPECT_EQ(hello["palette"].size(), 256u);
  EXPECT_EQ(hello["notice"], "no reply from radio");
  EXPECT_EQ(hello["history"], json::parse("[[" + std::to_string(t) + ",96,0,null,3],[" + std::to_string(t + 100) +
                                          ",95,1,2,3]]"));
  bool binary = false;
  std::vector<uint8_t> seen(first->pixels().size(), 0xEE);
  ASSERT_TRUE(web::apply_picture(viewer.read(&binary), seen));
  EXPECT_TRUE(binary);
  EXPECT_EQ(seen, first->pixels());

  fb.set(10, 20, 9);
  fb.fill_span(100, 500, 599, 3);
  auto second = std::make_shared<const web::Frame>(web::copy_frame(fb, first.get()));
  server_->publish_frame(second);
  const std::string changes = viewer.read(&binary);
  EXPECT_LT(changes.size(), 500u);
  ASSERT_TRUE(web::apply_picture(changes, seen));
  EXPECT_EQ(seen, second->pixels());

  server_->publish_notice("");
  EXPECT_EQ(viewer.read_json(), json::parse(R"({"type":"notice","text":""})"));
  server_->add_point({t + 500, {97, std::nullopt, 1, 2}});
  EXPECT_EQ(viewer.read_json(), json::parse(R"({"type":"point","t":)" + std::to_string(t + 500) +
                                            R"(,"s":97,"po":null,"swr":1,"alc":2})"));

  viewer.write_text(R"({"type":"key","key":"F1","ctrl":false,"alt":false,"shift":false})");
  viewer.write_text(R"({"type":"key","key":"Shift","shift":true})");  // ignored
  viewer.write_text(R"({"type":"key","key":"s"})");
  std::vector<screen::HostKey> keys;
  ASSERT_TRUE(eventually([&] {
    pollfd p{server_->key_fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) == 1) {
      for (const auto& k : server_->take_keys()) keys.push_back(k);
    }
    return keys.size() >= 2;
  }));
  EXPECT_EQ(keys, (std::vector<screen::HostKey>{screen::named_key(screen::NamedKey::F1),
                                                screen::character_key('s')}));

  // A browser's viewer, which offers deflate, gets the same picture deflated.
  Viewer browser(port_, /*deflate=*/true);
  EXPECT_TRUE(browser.deflated());
  EXPECT_EQ(browser.read_json()["type"], "hello");
  std::vector<uint8_t> inflated(first->pixels().size(), 0xEE);
  ASSERT_TRUE(web::apply_picture(browser.read(), inflated));
  EXPECT_EQ(inflated, second->pixels());

  // A message past 256 bytes ends that viewer, not the other.
  viewer.write_text(R"({"type":"key","key":")" + std::string(300, 'x') + "\"}");
  while (!viewer.error) viewer.read();
  EXPECT_TRUE(eventually([&] { return server_->viewers() == 1; }));
}

TEST_F(WebServerTest, ConnectionsThatSendNothingOrHalfAHeadAreClosedInTime) {
  host::WebServerSettings settings;
  settings.idle_s = 1;
  settings.handshake_s = 1;
  start(settings);
  RawClient silent(port_), half(port_), done(port_);
  half.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n");
  done.send(get(port_, "/"));
  EXPECT_EQ(done.response().status, 200);
  EXPECT_TRUE(silent.closed());
  EXPECT_TRUE(half.closed());
  EXPECT_TRUE(done.closed());  // idle after its answer
}

// A viewer that reads nothing: once the kernel's buffers are full its write stalls.
TEST_F(WebServerTest, AViewerThatNeverReadsIsDroppedAndTheOthersAreServed) {
  host::WebServerSettings settings;
  settings.stall_s = 1;
  start(settings);
  RawClient stuck(port_, 4096);
  stuck.send(upgrade(port_, ""));
  ASSERT_TRUE(eventually([&] { return server_->viewers() == 1; }));
  // A picture that changes everywhere, 25 times a second, and nobody reading it.
  std::mt19937 random(3);
  screen::Framebuffer fb;
  std::shared_ptr<const web::Frame> last;
  const bool dropped = eventually(
      [&] {
        for (int y = 0; y < screen::kScreenHeight; ++y)
          for (int x = 0; x < screen::kScreenWidth; x += 4) fb.set(x, y, static_cast<uint8_t>(random()));
        last = std::make_shared<const web::Frame>(web::copy_frame(fb, last.get()));
        server_->publish_frame(last);
        std::this_thread::sleep_for(40ms);
        return server_->viewers() == 0;
      },
      30s);
  EXPECT_TRUE(dropped);
  RawClient other(port_);
  other.send(get(port_, "/api/radio"));
  EXPECT_EQ(other.response().status, 200);
  Viewer fresh(port_);
  EXPECT_EQ(fresh.read_json()["type"], "hello");
}

}  // namespace
