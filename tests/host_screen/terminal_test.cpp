/*
 * Checks terminal output through a pipe and terminal input through a pseudo-terminal pair, where
 * the test types on the master and the host code reads the slave. The output test compares the
 * exact bytes written with and without ANSI. The input tests register a key source with a machine,
 * so bytes written to the master come back from the keyboard as BIOS codes. Raw mode must be
 * entered before keys are typed, and the fixture restores it while the slave is still open.
 */
#include "host/terminal/raw_terminal.h"
#include "host/terminal/terminal_console.h"
#include "host/terminal/terminal_key_source.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/host_clock.h"
#include "pc/machine.h"
#include "support/exit_code.h"
#include "support/recording_console.h"

namespace {

// Reads until end of file, so on a pipe each write end must be closed first or the last read
// blocks.
std::string drain(int fd) {
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  return got;
}

TEST(TerminalConsole, WritesAnsiOnATerminalAndOnlyTheLinesElsewhere) {
  for (const bool ansi : {true, false}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    host::TerminalConsole console(fds[1], ansi);
    console.clear();
    // Column first, then row: the ANSI sequence reverses them, so (3, 12) goes out as ESC[12;3H.
    console.place_cursor(3, 12);
    console.write_line("Com port (1..6)?");
    ::close(fds[1]);
    EXPECT_EQ(drain(fds[0]), ansi ? "\x1b[2J\x1b[H\x1b[12;3HCom port (1..6)?\r\n" : "Com port (1..6)?\n");
    ::close(fds[0]);
  }
}

struct Pty : ::testing::Test {
  int master = -1, slave = -1;
  void SetUp() override { ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    host::restore_terminal();
    ::close(master);
    ::close(slave);
  }
  termios modes() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

TEST_F(Pty, RawModeWithoutEchoIsRestoredAtEveryEnd) {
  const termios before = modes();
  ASSERT_TRUE(before.c_lflag & ECHO);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    host::RawTerminal raw(slave);
    const termios during = modes();
    EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(during.c_iflag & (IXON | ICRNL));
    EXPECT_TRUE(during.c_oflag & OPOST);
  }
  EXPECT_EQ(modes().c_lflag, before.c_lflag);
  EXPECT_EQ(modes().c_iflag, before.c_iflag);

  host::enter_raw_terminal(slave);
  host::restore_terminal();
  host::restore_terminal();  // a second end changes nothing
  EXPECT_EQ(modes().c_lflag, before.c_lflag);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  host::enter_raw_terminal(fds[0]);  // not a terminal: nothing to do, nothing to restore
  host::restore_terminal();
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(Pty, KeysTypedOnTheTerminalReachTheKeyboardAsBiosCodes) {
  host::enter_raw_terminal(slave);
  host::HostClock clock;
  pc::Machine machine{clock};
  RecordingConsole console;
  screen::Keyboard keyboard{machine, console};
  host::TerminalKeys keys{slave, clock, keyboard};
  machine.add_source(keys);

  // Escape comes last because a byte after it could make it the start of a sequence. Up and F2
  // give two codes each, 0 and a scan code, so five keys make seven codes.
  const std::string typed = "q\x1b[A\x1b[[B\r\x1b";  // q, Up, F2 (Linux console), Enter, Escape alone
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::vector<int> codes;
  const uint64_t give_up = clock.now_us() + 20'000'000;
  while (codes.size() < 7 && clock.now_us() < give_up) {
    if (keyboard.key_pressed()) codes.push_back(keyboard.read_key());
  }
  EXPECT_EQ(codes, (std::vector<int>{'q', 0, 0x48, 0, 0x3C, 13, 27}));

  // With ISIG off the terminal passes Ctrl+C on as byte 3 instead of raising SIGINT, and reading
  // it ends the program.
  ASSERT_EQ(::write(master, "\x03", 1), 1);
  EXPECT_EQ(ExitCodeOf([&] { keyboard.read_key(); }), 255);
  EXPECT_EQ(console.lines, std::vector<std::string>{"^C"});
  // Locals are destroyed in reverse order, keys before machine, so the source is taken off first.
  machine.remove_source(keys);
}

// The program's own waits, a command's characters going out, stand for the wait a key ends;
// a stretch of work with no wait at all still sees it at a later check.
TEST_F(Pty, AKeyTypedWhileTheProgramWaitsOrWorksIsTakenAtTheNextKeyCheck) {
  host::enter_raw_terminal(slave);
  host::HostClock clock;
  pc::Machine machine{clock};
  RecordingConsole console;
  screen::Keyboard keyboard{machine, console};
  host::TerminalKeys keys{slave, clock, keyboard};
  machine.add_source(keys);

  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(::write(master, "a", 1), 1);
  });
  // Five characters of ten bits at 4800 baud take about 10.4 ms; the key, typed after about 5 ms,
  // falls inside the wait.
  machine.sleep_until(clock.now_us() + 11'500);  // five characters at 4800 baud and a margin
  typist.join();
  ASSERT_TRUE(keyboard.key_pressed());
  EXPECT_EQ(keyboard.read_key(), 'a');

  ASSERT_EQ(::write(master, "b", 1), 1);
  const uint64_t give_up = clock.now_us() + 20'000'000;
  // The body is empty because the key check itself has to find the byte; no machine wait helps it.
  while (!keyboard.key_pressed() && clock.now_us() < give_up) {
  }
  EXPECT_EQ(keyboard.read_key(), 'b');
  machine.remove_source(keys);
}

// A terminal that goes away gives no more keys, and ends no wait over and over.
TEST_F(Pty, ATerminalGoneEndsTheKeysNotTheWaits) {
  host::HostClock clock;
  pc::Machine machine{clock};
  RecordingConsole console;
  screen::Keyboard keyboard{machine, console};
  host::TerminalKeys keys{slave, clock, keyboard};
  machine.add_source(keys);
  ::close(master);
  // Closing the master hung up the slave; TearDown still needs a valid descriptor to close.
  master = ::open("/dev/null", O_RDONLY);  // for TearDown
  machine.halt_until(clock.now_us() + 1'000);  // sees the hang-up
  int waits = 0;
  const uint64_t until = clock.now_us() + 50'000;
  // A wait that lasts reaches the deadline in about one pass, while waits ended at once would
  // quickly count up to 1000.
  while (clock.now_us() < until && waits < 1000) {
    machine.halt_until(until);
    ++waits;
  }
  EXPECT_LT(waits, 10) << "the hang-up ended every wait";
  EXPECT_FALSE(keyboard.key_pressed());
  machine.remove_source(keys);
}

}  // namespace
