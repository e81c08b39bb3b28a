// The real mpconsole in a terminal (tmux), with mpsim on a pseudo-terminal and the window on
// Xvfb: what an operator sees, types and hears.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>

#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "session.h"
#include "support/child_process.h"
#include "support/free_port.h"

namespace {

using e2e::Eventually;
using e2e::ShowsText;

class ConsoleSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "tmux", "xdotool", "import"}) {
      if (!e2e::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
    }
    if (access(MPSIM_PATH, X_OK) != 0) GTEST_SKIP() << "mpsim is not built";
    char dir[] = "/tmp/mpconsole-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }

  void TearDown() override {
    if (!tmux_socket_.empty()) {
      // Still there when the console did not end: our own server, ended with what it runs.
      e2e::SpawnOptions quiet;
      quiet.stderr_file = "/dev/null";
      const e2e::Finished f =
          e2e::Run({"tmux", "-S", tmux_socket_, "display-message", "-p", "#{pid}"}, quiet);
      if (f.exit_code == 0 && !f.out.empty()) {
        e2e::Run({"tmux", "-S", tmux_socket_, "kill-server"});
        e2e::Stop(static_cast<pid_t>(std::stoi(f.out)));
      }
    }
    e2e::Stop(sim_.pid);
    e2e::Stop(xvfb_.pid);
    if (!HasFailure() && !dir_.empty()) e2e::Run({"rm", "-rf", dir_});
    if (HasFailure()) std::cerr << "session files kept in " << dir_ << "\n";
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Xvfb on a free display number, reachable through its local socket only.
  // Many tests start their servers side by side: one that lost its display number to another
  // is found by a client that cannot reach it, and started again.
  void StartX() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int log = open(path("xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const support::Xvfb xvfb = support::start_xvfb(log, std::chrono::seconds(30));
      if (log >= 0) close(log);
      xvfb_.pid = xvfb.pid;
      ASSERT_FALSE(xvfb.number.empty()) << "Xvfb did not start";
      display_ = ":" + xvfb.number;
      e2e::SpawnOptions quiet = X();
      quiet.stderr_file = "/dev/null";
      if (Eventually([&] { return e2e::Run({"xdpyinfo"}, quiet).exit_code == 0; }, 5000)) return;
      e2e::Stop(xvfb_.pid);
    }
    FAIL() << "no reachable Xvfb display";
  }

  void StartSim() {
    e2e::SpawnOptions o;
    o.capture_stdout = true;
    o.stderr_file = path("mpsim.err");
    sim_ = e2e::Spawn({MPSIM_PATH, "--s-meter-jitter", "0", "--log", path("mpsim.log")}, o);
    const std::optional<std::string> pty = support::read_line(sim_.stdout_fd, std::chrono::seconds(30));
    ASSERT_TRUE(pty) << "mpsim printed no device";
    pty_ = *pty;
  }

  // mpconsole in a tmux pane, between two snapshots of the terminal's settings. Tests run side
  // by side: the servers stay off unless a test asks for its own port.
  void StartConsole(const std::vector<std::string>& env, const std::string& args = "--no-rigctld --no-flrig --no-web") {
    std::ofstream script(path("run.sh"));
    for (const std::string& e : env) script << "export " << e << "\n";
    script << "stty -g > " << path("stty.before") << "\n"
           << "sh -c 'echo $$ > " << path("console.pid") << "; exec " << MPCONSOLE_PATH << " " << args << " 2> "
           << path("console.err") << "'\n"
           << "echo $? > " << path("rc.tmp") << "\n"
           // The settings after, before the exit code that tells the test to look at them.
           << "stty -g > " << path("stty.after") << "\n"
           << "mv " << path("rc.tmp") << " " << path("rc") << "\n";
    script.close();
    tmux_socket_ = path("tmux.sock");
    ASSERT_EQ(e2e::Run({"tmux", "-S", tmux_socket_, "-f", "/dev/null", "new-session", "-d", "-x", "100", "-y",
                        "30", "sh " + path("run.sh")})
                  .exit_code,
              0);
  }

  std::string Pane() const { return e2e::Run({"tmux", "-S", tmux_socket_, "capture-pane", "-p"}).out; }
  void TypeInTerminal(const std::string& keys) {
    e2e::Run({"tmux", "-S", tmux_socket_, "send-keys", "-l", keys});
  }
  std::optional<int> ExitCode(int limit_ms) {
    std::optional<int> code;
    Eventually(
        [&] {
          const std::string rc = e2e::ReadFile(path("rc"));
          if (rc.empty()) return false;
          code = std::stoi(rc);
          return true;
        },
        limit_ms);
    return code;
  }

  e2e::SpawnOptions X() const {
    e2e::SpawnOptions o;
    o.set_env = {"DISPLAY=" + display_};
    return o;
  }
  std::string Window() const {
    const std::string out = e2e::Run({"xdotool", "search", "--name", "^mpconsole$"}, X()).out;
    return out.substr(0, out.find('\n'));
  }
  void Key(const std::string& window, const std::string& key) {
    e2e::Run({"xdotool", "key", "--window", window, key}, X());
  }
  std::optional<e2e::Image> Screenshot(const std::string& window) {
    const std::string file = path("shot.ppm");
    if (e2e::Run({"import", "-window", window, "-depth", "8", "ppm:" + file}, X()).exit_code != 0)
      return std::nullopt;
    return e2e::ReadPpm(file);
  }
  // Takes screenshots until the text shows, or the limit passes.
  bool Shows(const std::string& window, int x, int y, const std::string& text, int colour,
             int limit_ms = 30000) {
    return Eventually(
        [&] {
          const std::optional<e2e::Image> shot = Screenshot(window);
          return shot && ShowsText(*shot, x, y, text, colour, 0);
        },
        limit_ms);
  }

  std::string dir_, display_, pty_, tmux_socket_;
  e2e::Spawned xvfb_, sim_;
};

TEST_F(ConsoleSession, PanelsKeysToneAndQuitWithMpsimOnAPseudoTerminal) {
  StartX();
  StartSim();
  StartConsole({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                "SDL_DISKAUDIOFILE=" + path("audio.raw"), "MPCONSOLE_COM1=" + pty_, "MPCONSOLE_COM2=none",
                "MPCONSOLE_COM3=none", "MPCONSOLE_COM4=none"});

  // The port question, with what each port is.
  ASSERT_TRUE(Eventually(
      [&] { return Pane().find("WHICH COMMUNICATION PORT (1-2-3-4-5-6) ?") != std::string::npos; }, 30000))
      << Pane();
  EXPECT_NE(Pane().find("1  " + pty_), std::string::npos);
  EXPECT_NE(Pane().find("5  built-in simulated radio"), std::string::npos);
  TypeInTerminal("1");

  std::string window;
  ASSERT_TRUE(Eventually([&] { return !(window = Window()).empty(); }, 30000)) << "no window";
  ASSERT_TRUE(Shows(window, 255, 340, "CAT system activated", 14));  // a whole pass drawn

  // A few fields, bars and flags as mpsim holds them, with scanning off so that no bar is
  // being read (and so erased) at the moment of the screenshot.
  Key(window, "s");
  ASSERT_TRUE(Shows(window, 5, 270, "<S>CAN OFF", 15));
  const std::optional<e2e::Image> shot = Screenshot(window);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 800);
  EXPECT_EQ(shot->height, 600);
  std::string why;
  EXPECT_TRUE(ShowsText(*shot, 255, 60, "VFO-A DATA", 14, 0, &why)) << why;
  EXPECT_TRUE(ShowsText(*shot, 430, 190, "7.050,00 kHz", 15, 0, &why)) << why;
  EXPECT_TRUE(ShowsText(*shot, 400, 90, "USB", 15, 0, &why)) << why;
  EXPECT_TRUE(ShowsText(*shot, 400, 210, "LSB", 15, 0, &why)) << why;
  EXPECT_TRUE(ShowsText(*shot, 255, 340, "CAT system activated", 14, 0, &why)) << why;
  EXPECT_TRUE(ShowsText(*shot, 255, 310, "split frequency operation", 3, 0, &why)) << why;
  EXPECT_TRUE(ShowsText(*shot, 430, 70, "14.195,00 kHz", 15, 0, &why)) << why;
  // VCC meter, raw 0xC0: its bar in colour 6 ends at x 221.
  const screen::Rgb six = screen::default_palette()[6];
  const std::array<uint8_t, 3> brown = {six.r, six.g, six.b}, black = {0, 0, 0};
  EXPECT_EQ(shot->at(150, 380), brown);
  EXPECT_EQ(shot->at(221, 390), brown);
  EXPECT_EQ(shot->at(222, 385), black);
  // No link notice.
  EXPECT_TRUE(ShowsText(*shot, 400, 570, std::string(49, ' '), 0, 0, &why)) << why;

  Key(window, "s");
  ASSERT_TRUE(Shows(window, 5, 270, "<S>CAN ON", 15));

  // A and five digits: the command reaches mpsim, the panel shows the new frequency.
  Key(window, "a");
  ASSERT_TRUE(Shows(window, 5, 70, "Set VFO-A", 14));
  for (const char* digit : {"0", "7", "0", "7", "4"}) Key(window, digit);
  EXPECT_TRUE(Eventually(
      [&] { return e2e::ReadFile(path("mpsim.log")).find("rx 00 74 70 00 0A") != std::string::npos; },
      30000));
  EXPECT_TRUE(Shows(window, 430, 70, "7.074,00 kHz", 15));

  // An invalid key: the warning, the 200 Hz tone, then the menu again.
  Key(window, "c");
  EXPECT_TRUE(Shows(window, 252, 270, "invalid key", 4));
  EXPECT_TRUE(Shows(window, 252, 270, "<3>  increment contest number", 64, 30000));
  const std::optional<double> hz = e2e::SquareWaveHz(e2e::ReadFile(path("audio.raw")), 48000);
  ASSERT_TRUE(hz) << "no tone in the audio file";
  EXPECT_NEAR(*hz, 200.0, 2.0);

  // Q: exit code 0, the window gone, the terminal as it was.
  Key(window, "q");
  EXPECT_EQ(ExitCode(30000), 0);
  EXPECT_TRUE(Window().empty());
  EXPECT_EQ(e2e::ReadFile(path("stty.after")), e2e::ReadFile(path("stty.before")));
}

TEST_F(ConsoleSession, ClosingTheWindowDuringAnEntryEndsTheProgramAsQuitDoes) {
  StartX();
  StartSim();
  StartConsole(
      {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "MPCONSOLE_COM1=" + pty_});
  ASSERT_TRUE(
      Eventually([&] { return Pane().find("WHICH COMMUNICATION PORT") != std::string::npos; }, 30000));
  TypeInTerminal("1");
  std::string window;
  ASSERT_TRUE(Eventually([&] { return !(window = Window()).empty(); }, 30000)) << "no window";
  Key(window, "a");
  ASSERT_TRUE(Shows(window, 5, 70, "Set VFO-A", 14));

  // The entry waits for digits that never come: only the close ends it.
  ASSERT_TRUE(e2e::RequestWindowClose(display_, window));
  EXPECT_EQ(ExitCode(30000), 0);
  EXPECT_EQ(e2e::ReadFile(path("mpsim.log")).find(" 0A |"), std::string::npos);
  EXPECT_EQ(e2e::ReadFile(path("stty.after")), e2e::ReadFile(path("stty.before")));
}

TEST_F(ConsoleSession, SigtermAtThePortQuestionEndsWith143AndRestoresTheTerminal) {
  StartConsole({"MPCONSOLE_COM1=none"});
  ASSERT_TRUE(
      Eventually([&] { return Pane().find("WHICH COMMUNICATION PORT") != std::string::npos; }, 30000));
  const std::string pid = e2e::ReadFile(path("console.pid"));
  ASSERT_FALSE(pid.empty());
  kill(static_cast<pid_t>(std::stoi(pid)), SIGTERM);
  EXPECT_EQ(ExitCode(30000), 128 + SIGTERM);
  EXPECT_EQ(e2e::ReadFile(path("stty.after")), e2e::ReadFile(path("stty.before")));
}

// Hamlib's own network client (model 2) drives the radio through the console: what it reads
// comes from the console's polling, what it writes reaches the radio as the radio's commands,
// and the console's panels show it.
TEST_F(ConsoleSession, RigctlClientReadsAndDrivesTheRadioThroughTheConsole) {
  if (!e2e::HaveProgram("rigctl")) GTEST_SKIP() << "rigctl is not installed (scripts/install-deps.sh)";
  StartX();
  StartSim();
  const std::string server = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  StartConsole({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "MPCONSOLE_COM1=" + pty_},
               "--no-web --rigctld " + server);
  ASSERT_TRUE(
      Eventually([&] { return Pane().find("WHICH COMMUNICATION PORT") != std::string::npos; }, 30000));
  TypeInTerminal("1");
  std::string window;
  ASSERT_TRUE(Eventually([&] { return !(window = Window()).empty(); }, 30000)) << "no window";
  ASSERT_TRUE(Shows(window, 255, 340, "CAT system activated", 14));  // a whole pass read

  auto rigctl = [&](const std::vector<std::string>& commands) {
    std::vector<std::string> argv = {"rigctl", "-m", "2", "-r", server};
    argv.insert(argv.end(), commands.begin(), commands.end());
    return e2e::Run(argv).out;
  };
  auto logged = [&](const std::string& bytes) {
    return Eventually([&] { return e2e::ReadFile(path("mpsim.log")).find("rx " + bytes + " |") != std::string::npos; },
                      10000);
  };
  // Reads time out until the console has a whole status update.
  ASSERT_TRUE(Eventually([&] { return rigctl({"f"}) == "14195000\n"; }, 10000));
  EXPECT_EQ(rigctl({"f", "m", "i", "s"}), "14195000\nUSB\n2400\n7050000\n0\nVFOA\n");
  const std::string strength = rigctl({"l", "STRENGTH"});
  EXPECT_FALSE(strength.empty());
  EXPECT_NE(strength.find_first_of("0123456789"), std::string::npos) << strength;

  // Both VFOs, the mode and split, as the radio's own commands; then reads and panels show them.
  rigctl({"F", "7074000", "I", "3573000", "M", "CW", "0", "S", "1", "VFOB"});
  EXPECT_TRUE(logged("00 74 70 00 0A"));
  EXPECT_TRUE(logged("00 73 35 00 8A"));
  EXPECT_TRUE(logged("00 00 00 01 01"));
  EXPECT_TRUE(Shows(window, 430, 70, "7.074,00 kHz", 15));
  EXPECT_TRUE(Shows(window, 430, 190, "3.573,00 kHz", 15));
  EXPECT_TRUE(Shows(window, 400, 90, "CW", 15));
  EXPECT_TRUE(Shows(window, 255, 310, "split frequency operation", 14));
  EXPECT_EQ(rigctl({"f", "i", "s"}), "7074000\n3573000\n1\nVFOB\n");

  // PTT on and off within one connection: the radio keys, the panel shows it, then unkeys.
  const e2e::Spawned client = e2e::Spawn({"sh", "-c", "(echo 'T 1'; sleep 2; echo 't'; echo 'T 0') | rigctl -m 2 -r " + server + " - >" + path("ptt.out")});
  EXPECT_TRUE(logged("00 00 00 01 0F"));
  EXPECT_TRUE(Shows(window, 255, 380, "PTT keyed (Tx active)", 14));
  EXPECT_TRUE(logged("00 00 00 00 0F"));
  EXPECT_EQ(e2e::WaitExit(client.pid, 10000), 0);
  EXPECT_NE(e2e::ReadFile(path("ptt.out")).find("t 1"), std::string::npos) << e2e::ReadFile(path("ptt.out"));
  EXPECT_TRUE(Shows(window, 255, 380, "PTT keyed (Tx active)", 3));

  // Scanning off: the console reads nothing more of its own, so a value older than 1.5 s is
  // read from the radio for the client.
  Key(window, "s");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const size_t log_before = e2e::ReadFile(path("mpsim.log")).size();
  EXPECT_EQ(rigctl({"f"}), "7074000\n");
  EXPECT_NE(e2e::ReadFile(path("mpsim.log")).find("rx 00 00 00 03 10 |", log_before), std::string::npos);

  // The radio silent: that read times out, and a write is refused at once without being sent.
  kill(sim_.pid, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const e2e::Finished silent = e2e::Run({"rigctl", "-m", "2", "-r", server, "f", "T", "1"});
  kill(sim_.pid, SIGCONT);
  EXPECT_EQ(silent.out.find("7074000"), std::string::npos) << silent.out;
  // Scanning on again: the console finds the radio back in step, and the values are live.
  Key(window, "s");
  EXPECT_TRUE(Eventually([&] { return rigctl({"f"}) == "7074000\n"; }, 10000));
  EXPECT_EQ(e2e::ReadFile(path("mpsim.log")).find("rx 00 00 00 01 0F |", log_before), std::string::npos);

  Key(window, "q");
  EXPECT_EQ(ExitCode(30000), 0);
}

// XML-RPC over HTTP to a server on loopback: the whole answer, or empty.
std::string XmlRpc(int port, const std::string& method, const std::string& params = "") {
  const std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName>" + params +
                           "</methodCall>";
  const std::string request = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char chunk[4096];
    for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

// Hamlib's FLRig client (rig model 4) reads and drives the radio through the console's door.
TEST_F(ConsoleSession, HamlibsFlrigClientReadsAndDrivesTheRadioThroughTheConsole) {
  if (!e2e::HaveProgram("rigctl")) GTEST_SKIP() << "rigctl is not installed (scripts/install-deps.sh)";
  StartX();
  StartSim();
  const std::string server = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  StartConsole({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "MPCONSOLE_COM1=" + pty_},
               "--no-web --no-rigctld --flrig " + server);
  ASSERT_TRUE(Eventually([&] { return Pane().find("WHICH COMMUNICATION PORT") != std::string::npos; }, 30000));
  TypeInTerminal("1");
  std::string window;
  ASSERT_TRUE(Eventually([&] { return !(window = Window()).empty(); }, 30000)) << "no window";
  ASSERT_TRUE(Shows(window, 255, 340, "CAT system activated", 14));

  auto rigctl = [&](const std::vector<std::string>& commands) {
    std::vector<std::string> argv = {"rigctl", "-m", "4", "-r", server};
    argv.insert(argv.end(), commands.begin(), commands.end());
    return e2e::Run(argv).out;
  };
  auto log_count = [&](const std::string& bytes) {
    const std::string log = e2e::ReadFile(path("mpsim.log"));
    size_t n = 0;
    for (size_t at = log.find("rx " + bytes + " |"); at != std::string::npos; at = log.find("rx " + bytes + " |", at + 1)) ++n;
    return n;
  };
  auto logged = [&](const std::string& bytes, size_t times = 1) {
    return Eventually([&] { return log_count(bytes) >= times; }, 10000);
  };
  ASSERT_TRUE(Eventually([&] { return rigctl({"f"}) == "14195000\n"; }, 10000));
  EXPECT_EQ(rigctl({"f", "m", "t", "s"}), "14195000\nUSB\n2400\n0\n0\nVFOA\n");

  EXPECT_EQ(rigctl({"F", "7074000", "M", "USB", "2400", "T", "1", "t", "T", "0", "t", "S", "1", "VFOB"}), "1\n0\n");
  EXPECT_TRUE(logged("00 74 70 00 0A"));
  EXPECT_TRUE(logged("00 00 00 01 0C"));
  EXPECT_TRUE(logged("00 00 00 01 0F"));
  EXPECT_TRUE(logged("00 00 00 00 0F"));
  EXPECT_TRUE(logged("00 00 00 01 01"));
  EXPECT_TRUE(Shows(window, 430, 70, "7.074,00 kHz", 15));
  EXPECT_TRUE(Shows(window, 255, 310, "split frequency operation", 14));
  EXPECT_EQ(rigctl({"f", "m", "s"}), "7074000\nUSB\n2400\n1\nVFOB\n");

  // A client that keys and goes without unkeying: its connection's end unkeys the radio.
  rigctl({"T", "1"});
  EXPECT_TRUE(logged("00 00 00 01 0F", 2));
  EXPECT_TRUE(logged("00 00 00 00 0F", 2));

  Key(window, "q");
  EXPECT_EQ(ExitCode(30000), 0);
}

// fldigi's own flrig client, set up in a configuration directory of the test's own, driven
// through fldigi's XML-RPC: it reads the radio's frequency, sets one, keys and unkeys.
TEST_F(ConsoleSession, FldigiThroughItsFlrigClientReadsSetsAndKeysTheRadio) {
  if (!e2e::HaveProgram("fldigi")) GTEST_SKIP() << "fldigi is not installed (scripts/install-deps.sh)";
  StartX();
  StartSim();
  const int flrig_port = FreeLoopbackPort();
  StartConsole({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "MPCONSOLE_COM1=" + pty_},
               "--no-web --no-rigctld --flrig 127.0.0.1:" + std::to_string(flrig_port));
  ASSERT_TRUE(Eventually([&] { return Pane().find("WHICH COMMUNICATION PORT") != std::string::npos; }, 30000));
  TypeInTerminal("1");
  std::string window;
  ASSERT_TRUE(Eventually([&] { return !(window = Window()).empty(); }, 30000)) << "no window";
  ASSERT_TRUE(Shows(window, 255, 340, "CAT system activated", 14));

  // A station set up (no first-run wizard), audio to a file (no sound server's error box),
  // rig control through flrig at the console's port.
  const std::string config = path("fldigi");
  ASSERT_EQ(e2e::Run({"mkdir", "-p", config}).exit_code, 0);
  std::ofstream(config + "/fldigi_def.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FLDIGI_DEFS>\n<MYCALL>N0CALL</MYCALL>\n<MYNAME>test</MYNAME>\n"
         "<MYQTH>here</MYQTH>\n<MYLOC>JO00AA</MYLOC>\n<AUDIOIO>3</AUDIOIO>\n<CONFIRMEXIT>0</CONFIRMEXIT>\n"
         "<CHKUSEHAMLIBIS>0</CHKUSEHAMLIBIS>\n<CHKUSERIGCATIS>0</CHKUSERIGCATIS>\n<CHKUSEXMLRPCIS>0</CHKUSEXMLRPCIS>\n"
         "<CLIENT_TO_FLRIG>1</CLIENT_TO_FLRIG>\n<FLRIG_IP_ADDRESS>127.0.0.1</FLRIG_IP_ADDRESS>\n"
         "<FLRIG_IP_PORT>" << flrig_port << "</FLRIG_IP_PORT>\n</FLDIGI_DEFS>\n";
  const int fldigi_port = FreeLoopbackPort();
  e2e::SpawnOptions o = X();
  o.stderr_file = path("fldigi.err");
  const e2e::Spawned fldigi = e2e::Spawn({"fldigi", "--config-dir", config, "--home-dir", config,
                                          "--xmlrpc-server-address", "127.0.0.1", "--xmlrpc-server-port",
                                          std::to_string(fldigi_port)},
                                         o);
  auto frequency = [&] { return XmlRpc(fldigi_port, "main.get_frequency"); };
  EXPECT_TRUE(Eventually([&] { return frequency().find("<double>14195000") != std::string::npos; }, 30000))
      << frequency();

  const size_t log_before = e2e::ReadFile(path("mpsim.log")).size();
  auto logged = [&](const std::string& bytes) {
    return Eventually(
        [&] { return e2e::ReadFile(path("mpsim.log")).find("rx " + bytes + " |", log_before) != std::string::npos; },
        10000);
  };
  XmlRpc(fldigi_port, "main.set_frequency", "<params><param><value><double>7074000</double></value></param></params>");
  EXPECT_TRUE(logged("00 74 70 00 0A"));  // (fldigi's window covers the console's: no screenshot)
  XmlRpc(fldigi_port, "main.tx");
  EXPECT_TRUE(logged("00 00 00 01 0F"));
  XmlRpc(fldigi_port, "main.rx");
  EXPECT_TRUE(logged("00 00 00 00 0F"));
  EXPECT_TRUE(Eventually([&] { return frequency().find("<double>7074000") != std::string::npos; }, 10000));

  e2e::Stop(fldigi.pid);
  Key(window, "q");
  EXPECT_EQ(ExitCode(30000), 0);
}

// Every end of a monitoring console puts back the terminal and the radio's device as they were,
// ends with its own exit code, and never cuts a command half-sent.
enum class WindowEnd {
  Kept,
  CloseRequest,  // what a window manager sends for the close button
  Destroyed,     // by another client, with no window manager to ask for a close
  ClientKilled,  // xdotool windowkill: the X server drops the console's connection
  ServerGone,
};
struct End {
  const char* name;
  int signal_number;  // 0: not a signal
  WindowEnd window;
  int exit_code;
  std::string stderr_text;  // all that the console writes there
};

// The console's own lines of what it wrote on stderr, without a sanitizer's report.
std::string OwnLines(const std::string& text) {
  std::istringstream lines(text);
  std::string own, line;
  while (std::getline(lines, line)) {
    if (line.rfind("mpconsole: ", 0) == 0) own += line + "\n";
  }
  return own;
}

void PrintTo(const End& end, std::ostream* out) { *out << end.name; }

class SessionEnds : public ConsoleSession, public ::testing::WithParamInterface<End> {};

TEST_P(SessionEnds, PutBackTerminalAndDeviceAndEndWithTheirCode) {
  const End& end = GetParam();
  StartX();
  StartSim();
  const std::string device_before = e2e::Run({"stty", "-F", pty_, "-g"}).out;
  StartConsole({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "MPCONSOLE_COM1=" + pty_});
  ASSERT_TRUE(
      Eventually([&] { return Pane().find("WHICH COMMUNICATION PORT") != std::string::npos; }, 30000));
  TypeInTerminal("1");
  std::string window;
  ASSERT_TRUE(Eventually([&] { return !(window = Window()).empty(); }, 30000)) << "no window";
  ASSERT_TRUE(Shows(window, 255, 340, "CAT system activated", 14));  // monitoring
  // Somewhere in a pass: the end may come while a command is on the line.
  usleep(static_cast<useconds_t>(getpid() % 7 * 37'000));

  const pid_t console = static_cast<pid_t>(std::stoi(e2e::ReadFile(path("console.pid"))));
  if (end.signal_number != 0) kill(console, end.signal_number);
  switch (end.window) {
    case WindowEnd::Kept: break;
    case WindowEnd::CloseRequest: ASSERT_TRUE(e2e::RequestWindowClose(display_, window)); break;
    case WindowEnd::Destroyed: ASSERT_TRUE(e2e::DestroyWindow(display_, window)); break;
    case WindowEnd::ClientKilled: e2e::Run({"xdotool", "windowkill", window}, X()); break;
    case WindowEnd::ServerGone:
      e2e::Stop(xvfb_.pid);
      xvfb_.pid = -1;
      break;
  }
  EXPECT_EQ(ExitCode(30000), end.exit_code);
  EXPECT_EQ(OwnLines(e2e::ReadFile(path("console.err"))), end.stderr_text);
  EXPECT_EQ(e2e::ReadFile(path("stty.after")), e2e::ReadFile(path("stty.before"))) << "the terminal";
  EXPECT_EQ(e2e::Run({"stty", "-F", pty_, "-g"}).out, device_before) << "the radio's device";
  EXPECT_TRUE(Eventually([&] { return e2e::ReadFile(path("mpsim.log")).find("tx ") != std::string::npos; }, 1000));
  // A lost display ends the program wherever it is: only the other ends wait for the command.
  if (end.window != WindowEnd::ClientKilled && end.window != WindowEnd::ServerGone) {
    EXPECT_EQ(e2e::ReadFile(path("mpsim.log")).find("partial command dropped"), std::string::npos)
        << "a command was cut half-sent";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEnds,
    ::testing::Values(End{"Int", SIGINT, WindowEnd::Kept, 128 + SIGINT, ""},
                      End{"Quit", SIGQUIT, WindowEnd::Kept, 128 + SIGQUIT, ""},
                      End{"Pipe", SIGPIPE, WindowEnd::Kept, 128 + SIGPIPE, ""},
                      End{"Term", SIGTERM, WindowEnd::Kept, 128 + SIGTERM, ""},
                      End{"Hup", SIGHUP, WindowEnd::Kept, 128 + SIGHUP, ""},
                      End{"WindowClose", 0, WindowEnd::CloseRequest, 0, ""},
                      End{"WindowCloseAgain", 0, WindowEnd::CloseRequest, 0, ""},
                      End{"WindowDestroyed", 0, WindowEnd::Destroyed, 1,
                          "mpconsole: the window was destroyed by another program\n"},
                      End{"WindowClientKilled", 0, WindowEnd::ClientKilled, 1,
                          "mpconsole: the display connection was lost\n"},
                      End{"XServerGone", 0, WindowEnd::ServerGone, 1, "mpconsole: the display connection was lost\n"}),
    [](const ::testing::TestParamInfo<End>& param) { return std::string(param.param.name); });

TEST(ConsoleNoDisplay, BgiErrorAfterThePortQuestionAndExitCodeOne) {
  e2e::SpawnOptions o;
  o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  o.stdin_text = "5";
  char err[] = "/tmp/mpconsole-nodisplay-XXXXXX";
  const int fd = mkstemp(err);
  ASSERT_GE(fd, 0);
  close(fd);
  o.stderr_file = err;
  const e2e::Finished f = e2e::Run({MPCONSOLE_PATH, "--no-rigctld", "--no-flrig", "--no-web"}, o);
  const std::string stderr_text = e2e::ReadFile(err);
  unlink(err);

  EXPECT_EQ(f.exit_code, 1);
  const size_t question = f.out.find("WHICH COMMUNICATION PORT (1-2-3-4-5-6) ?");
  const size_t bgi = f.out.find("BGI Error: Graphics not initialized (use InitGraph)");
  ASSERT_NE(question, std::string::npos) << f.out;
  ASSERT_NE(bgi, std::string::npos) << f.out;
  EXPECT_LT(question, bgi);
  EXPECT_NE(stderr_text.find("mpconsole: the display could not be opened"), std::string::npos) << stderr_text;
}

}  // namespace

namespace {

// The command line's word on standard error: a bad value is one line and exit 2; a server open
// beyond loopback is said before anything else.
TEST(ConsoleCommandLine, BadValuesAreOneLineAndAnOpenServerIsSaid) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string stderr_start;
  };
  const std::string port = std::to_string(FreeLoopbackPort());
  const std::string short_token = "/tmp/mpconsole-short-token-" + port;
  std::ofstream(short_token) << "fifteen bytes..\n";
  // Without a display the console ends at its window: the servers are up by then.
  const Case cases[] = {
      {{"--rigctld", "010.0.0.1:4532"}, 2, "mpconsole: --rigctld 010.0.0.1:4532: not an IP address"},
      {{"--rigctld", "[::1]:0"}, 2, "mpconsole: --rigctld [::1]:0: not a port number"},
      {{"--frobnicate"}, 2, "mpconsole: unknown argument --frobnicate"},
      {{"--flrig", "12345x"}, 2, "mpconsole: --flrig 12345x: not a port number"},
      {{"--no-web", "--no-rigctld", "--flrig", "0.0.0.0:" + port}, 1,
       "mpconsole: flrig on 0.0.0.0:" + port + " is reachable from other hosts, with no password\n"},
      {{"--no-web", "--rigctld", "0.0.0.0:" + port}, 1,
       "mpconsole: rigctld on 0.0.0.0:" + port + " is reachable from other hosts, with no password\n"},
      {{"--no-rigctld", "--no-flrig", "--web", "0"}, 1, "mpconsole: web view on http://127.0.0.1:"},
      {{"--web", "0.0.0.0:" + port}, 2, "mpconsole: --web on 0.0.0.0:" + port + " needs --web-token-file"},
      {{"--web-token-file", "/nonexistent/token", "--web", "0.0.0.0:" + port}, 2,
       "mpconsole: --web-token-file /nonexistent/token: No such file or directory\n"},
      {{"--web-token-file", short_token, "--web", "0.0.0.0:" + port}, 2,
       "mpconsole: --web-token-file " + short_token + ": the token is shorter than 16 bytes\n"},
  };
  for (const Case& c : cases) {
    e2e::SpawnOptions o;
    o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    o.stdin_text = "5";
    char err[] = "/tmp/mpconsole-args-XXXXXX";
    const int fd = mkstemp(err);
    ASSERT_GE(fd, 0);
    close(fd);
    o.stderr_file = err;
    std::vector<std::string> argv = {MPCONSOLE_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const e2e::Finished f = e2e::Run(argv, o);
    const std::string text = e2e::ReadFile(err);
    unlink(err);
    EXPECT_EQ(f.exit_code, c.exit_code) << c.args.back();
    EXPECT_EQ(text.rfind(c.stderr_start, 0), 0u) << text;
    if (c.exit_code == 2) {
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
  }
  unlink(short_token.c_str());
}

}  // namespace
