/*
 * Translates between pc::LineSettings and termios, and carries out the operations on an open
 * descriptor that go with it. The same tables serve both directions, so what is written can be
 * read back and compared. set_line_settings() runs the whole round: read the record, change it,
 * write it, read it again. Modem lines and draining are separate steps that leave the termios
 * settings alone.
 */
#include "host/serial/line_settings.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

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

speed_t nearest_rate(uint32_t baud) {
  // Distance is by ratio, not by difference: 14400 lies 4800 from both 9600 and 19200, but the
  // ratios are 1.5 and 1.33, so 19200 is taken. The caller keeps a baud of 0 away from the
  // division.
  const auto distance = [baud](const Rate& r) { return std::fabs(std::log(double(r.baud) / double(baud))); };
  return std::min_element(kRates.begin(), kRates.end(),
                          [&](const Rate& a, const Rate& b) { return distance(a) < distance(b); })
      ->code;
}

// Indexed by data bits less 5; line_settings_of() searches it to go back.
constexpr tcflag_t kDataBits[4] = {CS5, CS6, CS7, CS8};

// By pc::Parity: none, odd, even, mark, space.
constexpr tcflag_t kParityFlags[5] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD, PARENB | CMSPAR};

}  // namespace

void apply_line_settings(termios& t, const pc::LineSettings& settings) {
  cfmakeraw(&t);
  // cfmakeraw() leaves these three input flags as they were, so they are cleared here.
  t.c_iflag &= ~tcflag_t(IXOFF | IXANY | INPCK);
  // The fields must be empty before the new bits are or-ed in: on Linux an old CS6 joined with CS7
  // would read as CS8.
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // Data bits outside 5 to 8 are clamped, so 9 gives CS8. The parity is used as an index unchecked
  // and must be one of the five values.
  t.c_cflag |= CLOCAL | CREAD | kDataBits[std::clamp<int>(settings.data_bits, 5, 8) - 5] |
               kParityFlags[static_cast<int>(settings.parity)] | (settings.stop_bits == 2 ? CSTOPB : 0);
  t.c_cc[VMIN] = 1;  // with O_NONBLOCK: no data is EAGAIN, so a read of 0 means hang-up
  t.c_cc[VTIME] = 0;
  if (settings.baud != 0) {
    cfsetispeed(&t, nearest_rate(settings.baud));
    cfsetospeed(&t, nearest_rate(settings.baud));
  }
}

pc::LineSettings line_settings_of(const termios& t) {
  pc::LineSettings s;
  const speed_t code = cfgetospeed(&t);
  const auto rate = std::find_if(kRates.begin(), kRates.end(), [code](const Rate& r) { return r.code == code; });
  s.baud = rate == kRates.end() ? 0 : rate->baud;
  s.data_bits = static_cast<uint8_t>(std::find(std::begin(kDataBits), std::end(kDataBits), t.c_cflag & CSIZE) -
                                     std::begin(kDataBits) + 5);
  const tcflag_t parity = t.c_cflag & (PARENB | PARODD | CMSPAR);
  // Without PARENB the other two flags mean nothing, so they read as no parity. With it, each
  // combination of PARODD and CMSPAR is in the table, so the search finds an entry.
  const auto* found = std::find(std::begin(kParityFlags), std::end(kParityFlags), (parity & PARENB) ? parity : 0);
  s.parity = static_cast<pc::Parity>(found - std::begin(kParityFlags));
  s.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return s;
}

SettingsOutcome set_line_settings(int fd, const pc::LineSettings& settings) {
  SettingsOutcome outcome;
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    outcome.err = errno;
    return outcome;
  }
  apply_line_settings(t, settings);
  // Taken from the record, not from the request, so that a rounded rate or a kept speed does not
  // count as a refusal in taken().
  outcome.asked = line_settings_of(t);
  termios back{};
  // tcsetattr() reports success when it could make any one of the changes, so only the second read
  // shows what the device holds.
  if (tcsetattr(fd, TCSANOW, &t) != 0 || tcgetattr(fd, &back) != 0) {
    outcome.err = errno;
    return outcome;
  }
  outcome.held = line_settings_of(back);
  return outcome;
}

void set_modem_lines(int fd, bool dtr, bool rts) {
  int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  // With dtr set and rts clear, raise is TIOCM_DTR and drop is TIOCM_RTS. The two ioctls change
  // just the bits given, so other modem bits stay as they are.
  int drop = (TIOCM_DTR | TIOCM_RTS) & ~raise;
  if (raise) ::ioctl(fd, TIOCMBIS, &raise);
  if (drop) ::ioctl(fd, TIOCMBIC, &drop);
}

void drain_output(int fd, int timeout_ms) {
  // tcdrain() alone could wait for ever on a device that does not send; the queue is watched
  // instead, and tcdrain() only waits for the last character to leave the transmitter.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int queued = 0;
  while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
    if (std::chrono::steady_clock::now() >= end) {
      // Returns without tcdrain(), which could block on the stuck device.
      tcflush(fd, TCOFLUSH);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  tcdrain(fd);
}

}  // namespace host
