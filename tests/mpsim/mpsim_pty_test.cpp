/*
 * Starts the simulator as a child process and checks it from outside, through its pseudo-terminal,
 * its standard output, its log and its exit code. A test that opens the device first waits for a
 * line of output, which carries the path and shows that the device exists. Commands then go out as
 * raw bytes and the replies are compared byte by byte. Where a step depends on the simulator
 * having noticed a closed client, the test polls the log for it before going on.
 */
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <functional>

#include "sim_process.h"

namespace {

// Commands are five bytes with the operation code last. This one is answered by 32 bytes: 16 for
// VFO A, then 16 for VFO B.
const Bytes kStatusUpdate = {0x00, 0x00, 0x00, 0x03, 0x10};
const Bytes kReadFlags = {0x00, 0x00, 0x00, 0x01, 0xFA};
const Bytes kReadPitch = {0xF1, 0x00, 0x00, 0x00, 0xF7};

std::string link_target(const std::string& link) {
  char target[256];
  // readlink adds no terminating zero, so the string is built from the returned length; a path
  // that is no link gives an empty string.
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

bool exists(const std::string& path) {
  // lstat looks at the link itself, so a link left dangling after its device has gone still counts
  // as existing.
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

TEST(MpsimPty, KeepsItsStateAcrossAClientClosingAndReopeningTheDevice) {
  ScratchDir dir;
  const std::string link = dir.path + "/radio", log = dir.path + "/log";
  SimProcess sim({"--latency-ms", "0", "--no-pacing", "--link", link, "--vfo-a-hz", "7074000"}, log);
  const std::string path = sim.next_line();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  EXPECT_EQ(link_target(link), path);
  {
    Client radio(link);
    ASSERT_TRUE(radio.ok());
    const Bytes status = radio.exchange(kStatusUpdate, 32);
    ASSERT_EQ(status.size(), 32u);
    // Bytes 1 to 4 hold the frequency in steps of 0.625 Hz, high byte first: 7074000 / 0.625 =
    // 11318400 = 0x00ACB480.
    EXPECT_EQ(Bytes(status.begin() + 1, status.begin() + 5), (Bytes{0x00, 0xAC, 0xB4, 0x80}));  // 7074 kHz
    // The digits travel in pairs, lowest pair first: 00 95 41 01 reads backwards as 01 41 95 00,
    // which is 14195.00 kHz.
    radio.send({0x00, 0x95, 0x41, 0x01, 0x8A});
    radio.send(kReadFlags);  // its reply is never read
  }
  // The next client must not open the device before the simulator has seen this one close, or the
  // two sessions would run into one.
  ASSERT_TRUE(eventually([&] { return read_file(log).find("client closed the device") != std::string::npos; }));
  {
    Client radio(link);
    ASSERT_TRUE(radio.ok());
    // The first bytes are the answer to this command, not the flags left from before.
    EXPECT_EQ(radio.exchange(kReadPitch, 5), (Bytes{0x80, 0x80, 0x80, 0x80, 0xF7}));
    const Bytes status = radio.exchange(kStatusUpdate, 32);
    ASSERT_EQ(status.size(), 32u);
    // VFO B's record starts at byte 16, so its frequency is in bytes 17 to 20.
    EXPECT_EQ(Bytes(status.begin() + 17, status.begin() + 21), (Bytes{0x01, 0x5A, 0x8E, 0xC0}));  // 14195 kHz
  }
  EXPECT_EQ(sim.stop(), 0);
  EXPECT_FALSE(exists(link));
  // Read only after the process has ended, when it can add nothing more to the log.
  const std::string text = read_file(log);
  EXPECT_NE(text.find(" rx 00 95 41 01 8A | set VFO-B 14195.00 kHz\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" tx 80 80 80 80 F7 | CW pitch setting = 128\n"), std::string::npos) << text;
}

// A client that held the device exclusively and was killed, with no chance to clear the
// flag, leaves the simulator free for the next one, itself no more privileged.
TEST(MpsimPty, AClientKilledWhileHoldingTheDeviceExclusivelyLeavesItFree) {
  ScratchDir dir;
  // mkdtemp makes the directory for its owner alone, and the simulator has to create its link and
  // log in it.
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);  // for an mpsim run as nobody
  const std::string link = dir.path + "/radio", log = dir.path + "/log";
  SimProcess sim({"--latency-ms", "0", "--no-pacing", "--link", link}, log, /*unprivileged=*/true);
  ASSERT_FALSE(sim.next_line().empty());

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    // Root may open a terminal despite the exclusive flag, so the holder drops to nobody. The
    // group goes first, because after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(99);
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const char taken = fd >= 0 && ioctl(fd, TIOCEXCL) == 0;
    [[maybe_unused]] const ssize_t n = write(ready[1], &taken, 1);
    // Keeps the descriptor open until SIGKILL, so that no code of the holder's own gets to release
    // the device.
    for (;;) pause();
  }
  // With the parent's write end closed, a holder that exits early gives end of file here instead
  // of a read that blocks for good.
  close(ready[1]);
  char taken = 0;
  EXPECT_EQ(read(ready[0], &taken, 1), 1);
  close(ready[0]);
  ASSERT_EQ(taken, 1) << "the first client could not hold the device";
  // Held for itself meanwhile: a second client is refused.
  const auto opens = [&link] {
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The results are 0 for opened and not exclusive, 1 for refused as busy, 2 for another open
    // error, and 3 for opened with the flag still set or unreadable.
    if (fd < 0) return errno == EBUSY ? 1 : 2;
    int exclusive = -1;
    ioctl(fd, TIOCGEXCL, &exclusive);
    close(fd);
    return exclusive == 0 ? 0 : 3;
  };
  EXPECT_EQ(support::run_in_child(opens), 1);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  ASSERT_TRUE(eventually([&] { return read_file(log).find("client closed the device") != std::string::npos; }));
  EXPECT_EQ(support::run_in_child(opens), 0) << "the killed client's exclusive hold outlived it";
  Client radio(link);
  ASSERT_TRUE(radio.ok());
  EXPECT_EQ(radio.exchange(kReadFlags, 6).size(), 6u);
  EXPECT_EQ(sim.stop(), 0);
}

TEST(MpsimPty, GoesAwayAndComesBackUnderANewPathThatTheLinkFollows) {
  ScratchDir dir;
  const std::string link = dir.path + "/radio", log = dir.path + "/log";
  SimProcess sim({"--latency-ms", "0", "--no-pacing", "--link", link, "--away-every-ms", "2000", "--away-for-ms", "500"}, log);
  const std::string first = sim.next_line();
  ASSERT_FALSE(first.empty());
  // Opened by its own path and kept open through the loop, so that the hangup of the first device
  // can be seen afterwards.
  Client before(first);
  ASSERT_TRUE(before.ok());

  // The old device ends for its client; a new one appears, and the link points at it. Should
  // the radio go away again before the exchange is done, the next path is tried.
  bool answered = false;
  for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
    const std::string next = sim.next_line();
    ASSERT_FALSE(next.empty());
    EXPECT_NE(next, first);
    EXPECT_EQ(link_target(link), next);
    Client after(link);
    // Fewer than six bytes means that the radio went away during the exchange; the next turn then
    // waits for another path.
    answered = after.ok() && after.exchange(kReadFlags, 6).size() == 6;
  }
  EXPECT_TRUE(answered);
  EXPECT_TRUE(before.receive(1).empty());
  // An empty read alone could also be a timeout; this flag is set only when the read itself ended
  // in an error or end of file.
  EXPECT_TRUE(before.hung_up());
  EXPECT_EQ(sim.stop(), 0);
  EXPECT_FALSE(exists(link));
  EXPECT_NE(read_file(log).find("radio away: pseudo-terminal closed"), std::string::npos);
}

TEST(MpsimPty, OptionsAndAStateFileShapeTheRadio) {
  ScratchDir dir;
  const std::string state = dir.path + "/radio.state", log = dir.path + "/log";
  std::ofstream(state) << "# 80 m CW\nvfo_b_hz=3573000\nmode_b=CW\n";
  SimProcess sim({"--latency-ms", "0", "--no-pacing", "--state", state, "--mode-a", "AM", "--meter", "F1=99",
                  "--flags", "01,02,03,04,05,06", "--stray-before", "55,AA"},
                 log);
  const std::string path = sim.next_line();
  ASSERT_FALSE(path.empty());
  Client radio(path);
  ASSERT_TRUE(radio.ok());
  // The two stray bytes come before each reply, so 5 bytes become 7. The reading 99 is 0x63, sent
  // four times before the closing F7.
  EXPECT_EQ(radio.exchange(kReadPitch, 7), (Bytes{0x55, 0xAA, 0x63, 0x63, 0x63, 0x63, 0xF7}));
  EXPECT_EQ(radio.exchange(kReadFlags, 8), (Bytes{0x55, 0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
  const Bytes status = radio.exchange(kStatusUpdate, 34);
  ASSERT_EQ(status.size(), 34u);
  // Offsets into the status skip the two stray bytes first: 2 + 7 is VFO A's mode, 2 + 16 + 7 VFO
  // B's.
  EXPECT_EQ(status[2 + 7], 0x03);  // VFO A mode AM
  EXPECT_EQ(Bytes(status.begin() + 2 + 17, status.begin() + 2 + 21), (Bytes{0x00, 0x57, 0x3B, 0x40}));  // 3573 kHz
  EXPECT_EQ(status[2 + 16 + 7], 0x02);  // VFO B mode CW
  EXPECT_EQ(sim.stop(), 0);
}

TEST(MpsimPty, RefusesBadOptionsWithExitCode2) {
  ScratchDir dir;
  // In order: a value that is no number, an unknown option, an unknown mode, a meter code that is
  // not accepted, an absence as long as its period, a state file that does not exist, and an
  // option without its value.
  const std::vector<std::vector<std::string>> cases = {
      {"--latency-ms", "soon"},
      {"--frobnicate"},
      {"--mode-a", "SSB"},
      {"--meter", "82=1"},
      {"--away-every-ms", "100", "--away-for-ms", "100"},
      {"--state", dir.path + "/missing.state"},
      {"--seed"},
  };
  for (const auto& args : cases) {
    SimProcess sim(args, dir.path + "/log");
    // An empty line shows that the simulator ended without announcing a device.
    EXPECT_EQ(sim.next_line(), "") << args[0];
    EXPECT_EQ(sim.wait_exit(), 2) << args[0];
  }
}

}  // namespace
