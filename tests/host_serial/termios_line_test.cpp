#include "host/serial/termios_line.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "console/line_notice_text.h"
#include "host/host_clock.h"
#include "support/child_process.h"

namespace {

using Bytes = std::vector<uint8_t>;

const pc::LineSettings k4800_8N2{4800, 8, pc::Parity::None, 2};

// A pseudo-terminal whose master end the test holds. On Linux the master reads and sets the
// slave's termios, so the test sees what the line did to the device without opening it. The
// kernel keeps a pseudo-terminal at CS8 without parity whatever it is told; speed, stop bits
// and modes it keeps as set.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
    slave = ptsname(master);
  }
  ~Pty() { close_master(); }
  void close_master() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  termios settings() const {
    termios t{};
    EXPECT_EQ(tcgetattr(master, &t), 0);
    return t;
  }
  // Cooked, echoing, one stop bit at 9600 baud: unlike what the tests program.
  void set_distinct_settings() const {
    termios t = settings();
    t.c_lflag |= ECHO | ICANON | ISIG;
    t.c_oflag |= OPOST | ONLCR;
    t.c_cflag &= ~tcflag_t(CSTOPB);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    ASSERT_EQ(tcsetattr(master, TCSANOW, &t), 0);
  }
  void send(const Bytes& bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // What the line sent, up to n bytes, waiting at most a few seconds for them.
  Bytes take(size_t n) const {
    Bytes got;
    for (int rounds = 0; got.size() < n && rounds < 30; ++rounds) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
      uint8_t buffer[64];
      const ssize_t r = ::read(master, buffer, std::min(sizeof buffer, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), buffer, buffer + r);
    }
    return got;
  }

  int master = -1;
  std::string slave;
};

void expect_4800_8N2_raw(const termios& t) {
  EXPECT_EQ(cfgetospeed(&t), speed_t(B4800));
  EXPECT_EQ(cfgetispeed(&t), speed_t(B4800));
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
}

// Runs the main flow's waiting point until the condition holds or a few seconds have gone.
bool wait_for(host::HostClock& clock, host::TermiosLine& line, const std::function<bool()>& done) {
  const uint64_t end = clock.now_us() + 5'000'000;
  for (;;) {
    line.poll();
    if (done()) return true;
    if (clock.now_us() >= end) return false;
    clock.wait_until(std::min(end, clock.now_us() + 200'000));
  }
}

Bytes receive(host::HostClock& clock, host::TermiosLine& line, size_t n) {
  Bytes got;
  wait_for(clock, line, [&] {
    while (auto b = line.receive()) got.push_back(*b);
    return got.size() >= n;
  });
  return got;
}

// The console's words for what a line reports: each notice posted, the last report kept.
mp::link::LineStatusSink worded(mp::link::Notices& notices, std::optional<mp::link::LineStatus>& last) {
  return [&notices, &last](const mp::link::LineStatus& status) {
    last = status;
    notices.post(console::line_notice_text(status).notice);
  };
}

// The full sentences of the last report; empty when there was none or it has none.
std::string detail_of(const std::optional<mp::link::LineStatus>& last) {
  return last ? console::line_notice_text(*last).detail : std::string();
}

struct TermiosLineTest : ::testing::Test {
  host::HostClock clock;
  mp::link::Notices notices;
  std::optional<mp::link::LineStatus> last;
  mp::link::LineStatusSink told = worded(notices, last);
};

TEST_F(TermiosLineTest, RoundTripAt4800_8N2RawAndEarlierSettingsBack) {
  Pty pty;
  pty.set_distinct_settings();
  {
    host::TermiosLine line(pty.slave, "COM1", told, &clock);
    line.open(k4800_8N2, true, true);  // a pseudo-terminal has no modem lines: not an error
    ASSERT_TRUE(line.is_open());
    ASSERT_TRUE(line.connected());
    EXPECT_EQ(notices.version(), 0u);
    expect_4800_8N2_raw(pty.settings());

    // Bytes a cooked terminal would change or act on pass unchanged both ways.
    const Bytes to_line = {0x00, 0x03, 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0xFF};
    pty.send(to_line);
    EXPECT_EQ(receive(clock, line, to_line.size()), to_line);
    const Bytes from_line = {0x00, 0x00, 0x00, 0x03, 0x10, 0x0A, 0x0D, 0xFF};
    // Held until the flush, then written at once: the device paces them, not the program.
    for (uint8_t b : from_line) line.transmit(b);
    pollfd held{pty.master, POLLIN, 0};
    EXPECT_EQ(::poll(&held, 1, 20), 0);
    line.flush();
    EXPECT_EQ(pty.take(from_line.size()), from_line);

    line.close();
    EXPECT_FALSE(line.is_open());
  }
  const termios after = pty.settings();
  EXPECT_EQ(cfgetospeed(&after), speed_t(B9600));
  EXPECT_FALSE(after.c_cflag & CSTOPB);
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG), tcflag_t(ECHO | ICANON | ISIG));
  EXPECT_EQ(after.c_oflag & (OPOST | ONLCR), tcflag_t(OPOST | ONLCR));
  // The descriptor is closed: with no slave left open, the master reads EIO.
  char c;
  EXPECT_EQ(::read(pty.master, &c, 1), -1);
  EXPECT_EQ(errno, EIO);
}

// The main flow reads the line itself: bytes end the clock's wait, not its doze, and are
// taken in by the poll after either.
TEST_F(TermiosLineTest, BytesEndAWaitButNotADozeAndArriveEitherWay) {
  Pty pty;
  host::TermiosLine line(pty.slave, "COM1", told, &clock);
  line.open(k4800_8N2, true, true);
  ASSERT_TRUE(line.connected());
  const auto taken = [&] {
    line.poll();
    Bytes got;
    while (auto b = line.receive()) got.push_back(*b);
    return got;
  };
  EXPECT_EQ(taken(), Bytes{});

  pty.send({0x11, 0x22});
  uint64_t start = clock.now_us();
  clock.doze_until(start + 30'000);
  EXPECT_GE(clock.now_us(), start + 30'000);
  EXPECT_EQ(taken(), (Bytes{0x11, 0x22}));

  pty.send({0x33});
  start = clock.now_us();
  clock.wait_until(start + 5'000'000);
  EXPECT_LT(clock.now_us() - start, 2'500'000u);
  EXPECT_EQ(taken(), Bytes{0x33});
}

TEST_F(TermiosLineTest, SpeedAndFramingFollowTheSettings) {
  struct Case {
    pc::LineSettings settings;
    speed_t speed;
    tcflag_t size, parity;  // parity: PARENB, PARODD and CMSPAR as set
    bool two_stop;
  };
  const Case cases[] = {
      {{110, 8, pc::Parity::None, 1}, B110, CS8, 0, false},
      {{150, 8, pc::Parity::None, 1}, B150, CS8, 0, false},
      {{300, 7, pc::Parity::Even, 1}, B300, CS7, PARENB, false},
      {{600, 7, pc::Parity::Odd, 2}, B600, CS7, PARENB | PARODD, true},
      {{1200, 6, pc::Parity::Mark, 1}, B1200, CS6, PARENB | PARODD | CMSPAR, false},
      {{2400, 5, pc::Parity::Space, 2}, B2400, CS5, PARENB | CMSPAR, true},
      {{4800, 8, pc::Parity::None, 2}, B4800, CS8, 0, true},
      {{9600, 8, pc::Parity::Even, 1}, B9600, CS8, PARENB, false},
      {{19200, 8, pc::Parity::None, 1}, B19200, CS8, 0, false},
      {{38400, 8, pc::Parity::Odd, 1}, B38400, CS8, PARENB | PARODD, false},
      {{57600, 8, pc::Parity::None, 1}, B57600, CS8, 0, false},
      {{115200, 8, pc::Parity::None, 1}, B115200, CS8, 0, false},
      {{23040, 8, pc::Parity::None, 1}, B19200, CS8, 0, false},  // divisor 5: nearest rate
      {{0, 8, pc::Parity::None, 1}, B19200, CS8, 0, false},      // no divisor yet: speed kept
  };
  Pty pty;
  host::TermiosLine line(pty.slave, "COM1", told, &clock);
  line.open(k4800_8N2, true, true);
  ASSERT_TRUE(line.connected());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.settings.baud << " baud, " << int(c.settings.data_bits) << " bits");
    // The whole record, from a cooked 19200 8N1 one with flow control.
    termios t = pty.settings();
    t.c_iflag |= IXON | IXOFF | ICRNL | INPCK;
    t.c_lflag |= ECHO | ICANON;
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR)) | CS8 | CRTSCTS;
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    host::apply_line_settings(t, c.settings);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ(t.c_cflag & (CRTSCTS | CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INPCK), 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);

    // And what reaches the device.
    line.configure(c.settings);
    const termios device = pty.settings();
    EXPECT_EQ(cfgetospeed(&device), c.speed);  // the case before leaves 19200 for the last
    EXPECT_EQ((device.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ(device.c_cflag & (PARODD | CMSPAR), c.parity & (PARODD | CMSPAR));
  }
}

TEST_F(TermiosLineTest, SettingsTheDeviceDoesNotTakeAreReported) {
  Pty pty;
  host::TermiosLine line(pty.slave, "COM1", told, &clock);
  line.open(k4800_8N2, true, true);
  ASSERT_TRUE(line.connected());
  EXPECT_EQ(notices.version(), 0u);

  line.configure({300, 7, pc::Parity::Even, 1});  // a pseudo-terminal holds 8 bits without parity
  EXPECT_EQ(notices.current(), "COM1: device refused 300 7E1");
  EXPECT_NE(detail_of(last).find("holds 300 8N1"), std::string::npos) << detail_of(last);

  const uint64_t version = notices.version();
  line.configure({9600, 8, pc::Parity::None, 1});
  EXPECT_EQ(notices.version(), version) << "settings the device took were reported";
}

TEST_F(TermiosLineTest, HeldExclusivelyWhileOpenAndReleasedAfter) {
  Pty pty;
  ASSERT_EQ(chmod(pty.slave.c_str(), 0666), 0);  // so only exclusivity can refuse the second open
  const std::string slave = pty.slave;
  const auto second_open = [&slave] {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    return fd >= 0 ? 0 : errno == EBUSY ? 1 : 2;
  };
  const auto attempt = [&] { return geteuid() == 0 ? support::run_in_child(second_open) : second_open(); };
  // The advisory lock, which other serial programs take and which binds root too, seen from a
  // descriptor opened before the line was.
  const int probe = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(probe, 0);

  host::TermiosLine line(pty.slave, "COM1", told, &clock);
  line.open(k4800_8N2, true, true);
  ASSERT_TRUE(line.connected());
  EXPECT_EQ(attempt(), 1) << "a second program could open the line";
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "no lock on the device";
  EXPECT_EQ(errno, EWOULDBLOCK);
  line.close();
  EXPECT_EQ(attempt(), 0) << "the line stayed exclusive after close";
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0) << "the lock outlived the line";
  ::close(probe);
}

TEST_F(TermiosLineTest, OpenErrorsInPlainWords) {
  const std::string long_path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0";
  struct Case {
    std::string path, notice;
    bool tried_again;  // else the open has failed for good
  };
  const Case cases[] = {
      {"/tmp/mp-no-such-tty", "COM1: no such device /tmp/mp-no-such-tty", true},
      {long_path, "COM1: no such device ...UART_A12345-if00-port0", true},
      {"/dev/null", "COM1: not a serial device", false},
      {"/tmp", "COM1: not a serial device", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    host::TermiosLine line(c.path, "COM1", told, &clock);
    line.open(k4800_8N2, true, true);
    EXPECT_EQ(line.is_open(), c.tried_again);
    EXPECT_FALSE(line.connected());
    EXPECT_EQ(notices.current(), c.notice);
    EXPECT_NE(detail_of(last).find(c.path), std::string::npos);
  }
}

// Not there, held by another program or a session's terminal when the line opens: tried again
// once a second, so that plugging the adapter in (or ending the other program) later connects.
TEST_F(TermiosLineTest, NotThereAtTheStartIsTriedAgainUntilItOpens) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("mp-start-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* what;
    std::string notice;
    // Makes the device unusable for now; the function it returns puts that right.
    std::function<std::function<void()>(const Pty&, const fs::path& path)> hinder;
  };
  const Case cases[] = {
      {"adapter not plugged in", "COM1: no such device " + (dir / "radio").string(),
       [](const Pty& pty, const fs::path& path) {
         return std::function<void()>([&pty, path] { fs::create_symlink(pty.slave, path); });
       }},
      {"held by another line, as root too", "COM1: device busy",
       [this](const Pty& pty, const fs::path& path) {
         fs::create_symlink(pty.slave, path);
         auto other = std::make_shared<host::TermiosLine>(pty.slave, "COM2", told, nullptr);
         other->open(k4800_8N2, false, false);
         EXPECT_TRUE(other->connected());
         return std::function<void()>([other] { other->close(); });
       }},
      // A new shell got the pseudo-terminal: the controlling terminal of a session of its own.
      {"a session's terminal", "COM1: in use as a terminal",
       [](const Pty& pty, const fs::path& path) {
         fs::create_symlink(pty.slave, path);
         int ready[2], hold[2];
         EXPECT_EQ(pipe(ready), 0);
         EXPECT_EQ(pipe(hold), 0);
         const pid_t shell = fork();
         if (shell == 0) {
           ::close(hold[1]);
           const int tty = ::open(pty.slave.c_str(), O_RDWR);
           const bool taken = setsid() >= 0 && tty >= 0 && ::ioctl(tty, TIOCSCTTY, 0) == 0;
           char c = taken ? 1 : 0;
           [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
           n = ::read(hold[0], &c, 1);  // until the test lets go
           _exit(0);
         }
         ::close(ready[1]);
         ::close(hold[0]);
         char taken = 0;
         EXPECT_EQ(::read(ready[0], &taken, 1), 1);
         EXPECT_EQ(taken, 1) << "the child did not make the terminal its own";
         ::close(ready[0]);
         return std::function<void()>([shell, release = hold[1]] {
           ::close(release);
           waitpid(shell, nullptr, 0);
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty;
    pty.set_distinct_settings();
    const fs::path path = dir / "radio";
    const std::function<void()> put_right = c.hinder(pty, path);
    const termios hindered = pty.settings();
    host::TermiosLine line(path.string(), "COM1", told, &clock);
    line.open(k4800_8N2, true, true);
    EXPECT_EQ(notices.current(), c.notice);
    EXPECT_TRUE(line.is_open());
    EXPECT_FALSE(line.connected());
    // Tried again meanwhile, with nothing changed: the device keeps the settings it has.
    const uint64_t after_a_retry = clock.now_us() + 1'300'000;
    wait_for(clock, line, [&] { return clock.now_us() >= after_a_retry; });
    EXPECT_EQ(notices.current(), c.notice);
    const termios still = pty.settings();
    EXPECT_EQ(cfgetospeed(&still), cfgetospeed(&hindered));
    EXPECT_EQ(still.c_lflag, hindered.c_lflag);
    EXPECT_EQ(still.c_oflag, hindered.c_oflag);
    EXPECT_EQ(still.c_cflag, hindered.c_cflag);

    put_right();
    ASSERT_TRUE(wait_for(clock, line, [&] { return notices.current() == "COM1: back again"; }));
    EXPECT_TRUE(line.connected());
    EXPECT_TRUE(detail_of(last).empty());
    expect_4800_8N2_raw(pty.settings());
    line.transmit(0xFA);
    line.flush();
    EXPECT_EQ(pty.take(1), Bytes{0xFA});
    line.close();
    fs::remove(path);
  }
  fs::remove_all(dir);
}

TEST_F(TermiosLineTest, PermissionDeniedAndBusyForAnUnprivilegedUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Pty pty;
  const std::string slave = pty.slave;
  const group* dialout = getgrnam("dialout");
  ASSERT_NE(dialout, nullptr);
  // The child reports through its exit code: 1 when the notice and the details are right.
  const auto open_reports = [&slave](std::string notice, std::string detail_part) {
    return [=] {
      mp::link::Notices n;
      std::optional<mp::link::LineStatus> heard;
      host::TermiosLine line(slave, "COM2", worded(n, heard), nullptr);
      line.open(k4800_8N2, true, true);
      std::fprintf(stderr, "notice: %s\ndetail: %s\n", n.current().c_str(), detail_of(heard).c_str());
      return !line.connected() && n.current() == notice &&
             detail_of(heard).find(detail_part) != std::string::npos;
    };
  };

  struct Case {
    gid_t group;
    mode_t mode;
    std::string notice, detail_part;
  };
  const Case cases[] = {
      {dialout->gr_gid, 0660, "COM2: permission denied (dialout group)",
       "must be in the group that owns the device, dialout"},
      // Joining root's group is no advice, nor a group that may not open the device either.
      {0, 0600, "COM2: permission denied", "(owner root, group root, mode 600)"},
      {0, 0660, "COM2: permission denied", "read and write access"},
      {dialout->gr_gid, 0600, "COM2: permission denied", "group dialout, mode 600"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chown(slave.c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(slave.c_str(), c.mode), 0);
    EXPECT_EQ(support::run_in_child(open_reports(c.notice, c.detail_part)), 1) << c.notice << ", mode " << c.mode;
  }

  ASSERT_EQ(chmod(slave.c_str(), 0666), 0);
  const int holder = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // another program
  ASSERT_GE(holder, 0);
  ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
  EXPECT_EQ(support::run_in_child(open_reports("COM2: device busy", "another program holds it")), 1);
  ioctl(holder, TIOCNXCL);  // the pseudo-terminal keeps the flag after its last close
  ::close(holder);

  // Refused at the start, then allowed: the line opens at the next try.
  ASSERT_EQ(chown(slave.c_str(), 65534, 0), 0);
  ASSERT_EQ(chmod(slave.c_str(), 0), 0);
  EXPECT_EQ(support::run_in_child([&slave] {
              host::HostClock child_clock;
              mp::link::Notices n;
              std::optional<mp::link::LineStatus> heard;
              host::TermiosLine line(slave, "COM2", worded(n, heard), &child_clock);
              line.open(k4800_8N2, true, true);
              if (n.current() != "COM2: permission denied" || chmod(slave.c_str(), 0600) != 0) return 0;
              return int(wait_for(child_clock, line, [&] { return line.connected(); }) &&
                         n.current() == "COM2: back again");
            }),
            1);
}

TEST_F(TermiosLineTest, LostDeviceComesBackWithCurrentSettings) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("mp-line-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path link = dir / "radio";
  auto first = std::make_unique<Pty>();
  fs::create_symlink(first->slave, link);

  host::TermiosLine line(link.string(), "COM1", told, &clock);
  line.open(k4800_8N2, true, true);
  ASSERT_TRUE(line.connected());

  first->close_master();  // the far end goes away
  ASSERT_TRUE(wait_for(clock, line, [&] { return notices.current() == "COM1: device lost"; }));
  EXPECT_TRUE(line.is_open());
  EXPECT_FALSE(line.connected());
  line.transmit(0x55);  // goes nowhere, harms nothing
  const pc::LineSettings later{19200, 8, pc::Parity::None, 1};
  line.configure(later);  // the driver may reprogram the UART meanwhile

  Pty second;
  second.set_distinct_settings();
  const fs::path fresh = dir / "radio.new";
  fs::create_symlink(second.slave, fresh);
  fs::rename(fresh, link);
  ASSERT_TRUE(wait_for(clock, line, [&] { return notices.current() == "COM1: back again"; }));
  EXPECT_TRUE(line.connected());
  const termios t = second.settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
  EXPECT_FALSE(t.c_oflag & OPOST);

  const Bytes reply = {0x01, 0x02, 0x03};
  second.send(reply);
  EXPECT_EQ(receive(clock, line, reply.size()), reply);
  line.transmit(0xFA);
  line.flush();
  EXPECT_EQ(second.take(1), Bytes{0xFA});

  line.close();  // the device that came back gets its own earlier settings again
  const termios after = second.settings();
  EXPECT_EQ(cfgetospeed(&after), speed_t(B9600));
  EXPECT_TRUE(after.c_lflag & ECHO);
  fs::remove_all(dir);
}

TEST_F(TermiosLineTest, CloseAllPutsEveryOpenLineBack) {
  Pty a, b;
  a.set_distinct_settings();
  b.set_distinct_settings();
  host::TermiosLine first(a.slave, "COM1", told, &clock);
  host::TermiosLine second(b.slave, "COM2", told, nullptr);
  first.open(k4800_8N2, true, true);
  second.open(k4800_8N2, true, true);
  ASSERT_TRUE(first.is_open() && second.is_open());

  host::TermiosLine::close_all();
  EXPECT_FALSE(first.is_open());
  EXPECT_FALSE(second.is_open());
  for (const Pty* p : {&a, &b}) {
    const termios t = p->settings();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_TRUE(t.c_lflag & ECHO);
  }
}

}  // namespace
