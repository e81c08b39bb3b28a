/*
 * Turns a pc::LineSettings into termios flags and modem line states for a serial descriptor.
 * set_line_settings reads the descriptor's record, has apply_line_settings change it in memory and
 * writes it back, so fields not touched here keep what the device had. set_modem_lines works on
 * its own through ioctl and shares no state with them.
 */
#include "host/line_settings.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>

namespace host {

namespace {

struct Rate {
  uint32_t baud;
  speed_t code;
};
constexpr std::array<Rate, 12> kRates = {{{110, B110},
                                          {150, B150},
                                          {300, B300},
                                          {600, B600},
                                          {1200, B1200},
                                          {2400, B2400},
                                          {4800, B4800},
                                          {9600, B9600},
                                          {19200, B19200},
                                          {38400, B38400},
                                          {57600, B57600},
                                          {115200, B115200}}};

// Distance is the ratio of the speeds, not their difference: 14400 is 4800 from both 9600 and
// 19200, but the ratios are 1.5 and 1.33, so 19200 wins. baud must not be 0, as it is a divisor.
speed_t nearest_rate(uint32_t baud) {
  const auto distance = [baud](const Rate& r) { return std::fabs(std::log(double(r.baud) / double(baud))); };
  return std::min_element(kRates.begin(), kRates.end(),
                          [&](const Rate& a, const Rate& b) { return distance(a) < distance(b); })
      ->code;
}

constexpr tcflag_t kDataBits[4] = {CS5, CS6, CS7, CS8};

// By pc::Parity: none, odd, even, mark, space.
constexpr tcflag_t kParityFlags[5] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD, PARENB | CMSPAR};

}  // namespace

void apply_line_settings(termios& t, const pc::LineSettings& settings) {
  cfmakeraw(&t);
  t.c_iflag &= ~tcflag_t(IXOFF | IXANY | INPCK);
  // cfmakeraw has set CS8, whose bits cover those of CS7, so the size must be cleared before
  // another is ORed in.
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // Data bits outside 5 to 8 are clamped (9 gives CS8); parity is not, and must index
  // kParityFlags.
  t.c_cflag |= CLOCAL | CREAD | kDataBits[std::clamp<int>(settings.data_bits, 5, 8) - 5] |
               kParityFlags[static_cast<int>(settings.parity)] | (settings.stop_bits == 2 ? CSTOPB : 0);
  t.c_cc[VMIN] = 1;  // with O_NONBLOCK: no data is EAGAIN, so a read of 0 means hang-up
  t.c_cc[VTIME] = 0;
  if (settings.baud != 0) {
    cfsetispeed(&t, nearest_rate(settings.baud));
    cfsetospeed(&t, nearest_rate(settings.baud));
  }
}

int set_line_settings(int fd, const pc::LineSettings& settings) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return errno;
  apply_line_settings(t, settings);
  return tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : errno;
}

void set_modem_lines(int fd, bool dtr, bool rts) {
  int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  // The complement within the two lines: dtr without rts raises DTR and drops RTS. An empty mask
  // makes no call.
  int drop = (TIOCM_DTR | TIOCM_RTS) & ~raise;
  if (raise) ::ioctl(fd, TIOCMBIS, &raise);
  if (drop) ::ioctl(fd, TIOCMBIC, &drop);
}

}  // namespace host
