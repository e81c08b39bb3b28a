/*
 * Checks how a line status becomes operator text: a short notice for a strip of limited width and
 * a longer detail with the full path, the cause and, where it helps, advice. The first test goes
 * from errno through host::open_failure to the words; the second fills in a refused-settings
 * status by hand, since it does not start from a failed open. Both compare against exact notices,
 * so a change of wording must be made here too.
 */
#include "console/line_notice_text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "host/serial/open_failure.h"

namespace {

using DeviceFacts = mp::link::LineStatus::DeviceFacts;

// The initializer is positional and takes mode before gid, the reverse of the parameters. Both are
// unsigned, so a swap would compile without complaint.
DeviceFacts owned(std::string owner, std::string group, unsigned gid, unsigned mode) {
  return {true, mode, gid, std::move(owner), std::move(group)};
}

// From the errno of an open that failed, through the status the line reports, to the words.
TEST(LineNoticeText, OpenErrorsInTheOperatorsWords) {
  const std::string usb = "/dev/ttyUSB0";
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0";
  const std::string by_id_2 = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  // These are 28 and 29 characters long. After the 21 characters of "COM1: no such device " the
  // first makes a notice of 49 and stays whole; the second is cut to "..." and at most 25
  // characters of its end, here 24 because the cut moves past a slash.
  const std::string just_fits = "/dev/serial/by-id/usb-Aport0", one_more = "/dev/serial/by-id/usb-A-port0";
  const std::string no_separator = "/dev/" + std::string(40, 'x');
  const DeviceFacts unknown;
  struct Case {
    int err;
    std::string path;
    DeviceFacts facts;
    std::string notice, detail_part;
    // Rows whose detail rightly suggests usermod replace this with "-aG root", so that they still
    // prove root's group is not suggested.
    std::string absent = "usermod";  // advice the detail must not give
  };
  // A group is suggested only if it is not root and its mode bits give both read and write:
  // dialout with 0660 qualifies, with 0600 it does not, nor does group 4242 with 0640. A group
  // name or error text too long for the strip is left out of the notice and appears only in the
  // detail. The quoted reasons are glibc's messages, so another C library could fail those rows.
  const Case cases[] = {
      {ENOENT, usb, unknown, "COM1: no such device /dev/ttyUSB0", "Is the adapter plugged in"},
      {ENXIO, usb, unknown, "COM1: no such device /dev/ttyUSB0", "no such device /dev/ttyUSB0."},
      // A path too long for the strip keeps its end, from a separator where one comes soon.
      {ENODEV, by_id, unknown, "COM1: no such device ...UART_A12345-if00-port0", by_id},
      {ENOENT, by_id_2, unknown, "COM1: no such device ...UART_A50285BI-if00-port0", by_id_2},
      {ENOENT, just_fits, unknown, "COM1: no such device /dev/serial/by-id/usb-Aport0", just_fits},
      {ENOENT, one_more, unknown, "COM1: no such device ...serial/by-id/usb-A-port0", one_more},
      {ENOENT, no_separator, unknown, "COM1: no such device ..." + std::string(25, 'x'), no_separator},
      {EACCES, usb, owned("root", "dialout", 20, 0660), "COM1: permission denied (dialout group)",
       "sudo usermod -aG dialout $USER", "-aG root"},
      {EPERM, usb, owned("uucp", "uucp", 10, 0660), "COM1: permission denied (uucp group)",
       "owns the device, uucp", "-aG root"},
      {EACCES, usb, owned("root", "a-group-name-too-long-to-fit", 99, 0660), "COM1: permission denied",
       "usermod -aG a-group-name-too-long-to-fit", "-aG root"},
      // Root's group is never advice, nor a group that may not open the device either.
      {EACCES, usb, owned("root", "root", 0, 0600), "COM1: permission denied",
       "(owner root, group root, mode 600)"},
      {EACCES, usb, owned("root", "root", 0, 0660), "COM1: permission denied", "read and write access"},
      {EACCES, usb, owned("root", "dialout", 20, 0600), "COM1: permission denied", "group dialout, mode 600"},
      {EACCES, usb, owned("", "", 4242, 0640), "COM1: permission denied",
       "(owner unknown, group 4242, mode 640)"},
      {EACCES, usb, unknown, "COM1: permission denied", "permission denied on /dev/ttyUSB0."},
      {EBUSY, usb, unknown, "COM1: device busy", "another program holds it"},
      {ENOTTY, "/dev/null", unknown, "COM1: not a serial device",
       "/dev/null is not a serial device or terminal"},
      {EISDIR, "/dev", unknown, "COM1: not a serial device", "/dev is not a serial device"},
      {EINVAL, usb, unknown, "COM1: not a serial device", "not a serial device"},
      {EIO, usb, unknown, "COM1: cannot open (Input/output error)",
       "cannot open /dev/ttyUSB0: Input/output error."},
      {ELIBMAX, usb, unknown, "COM1: cannot open", "Attempting to link in too many shared libraries"},
  };
  for (const Case& c : cases) {
    const console::NoticeText text =
        console::line_notice_text(host::open_failure(c.err, "COM1", c.path, c.facts));
    // The find checks below would report only positions on failure; the trace shows the whole text
    // and so identifies the row.
    SCOPED_TRACE(text.detail);
    EXPECT_EQ(text.notice, c.notice);
    EXPECT_LE(text.notice.size(), console::kNoticeStripChars);
    EXPECT_NE(text.detail.find(c.detail_part), std::string::npos);
    EXPECT_EQ(text.detail.find(c.absent), std::string::npos);
  }
}

TEST(LineNoticeText, SettingsTheDeviceRefused) {
  const pc::LineSettings seven_even{300, 7, pc::Parity::Even, 1}, eight_none{300, 8, pc::Parity::None, 1};
  // An `err` of 0 stands for a device that reported no error but kept other settings, so the
  // detail names what it holds. With an errno the detail gives the error text instead and `held`
  // is not mentioned.
  const auto refused = [](std::string path, int err, pc::LineSettings asked, pc::LineSettings held) {
    mp::link::LineStatus status;
    status.kind = mp::link::LineStatus::Kind::kSettingsRefused;
    status.label = "COM2";
    status.path = std::move(path);
    status.err = err;
    status.asked = asked;
    status.held = held;
    return console::line_notice_text(status);
  };
  const console::NoticeText held = refused("/dev/pts/4", 0, seven_even, eight_none);
  EXPECT_EQ(held.notice, "COM2: device refused 300 7E1");
  EXPECT_EQ(held.detail, "COM2: /dev/pts/4 did not take 300 7E1 and holds 300 8N1.");

  const console::NoticeText failed = refused("/dev/ttyUSB0", EINVAL, {115200, 5, pc::Parity::Mark, 2}, {});
  EXPECT_EQ(failed.notice, "COM2: device refused 115200 5M2");
  EXPECT_EQ(failed.detail, "COM2: /dev/ttyUSB0 did not take 115200 5M2: Invalid argument.");

  // A rate of 0 is left out rather than printed as "0 8S1". With the next line this adds the
  // parity letters S and O to the E, N and M checked above.
  EXPECT_EQ(console::line_settings_text({0, 8, pc::Parity::Space, 1}), "8S1");  // no rate set yet
  EXPECT_EQ(console::line_settings_text({4800, 8, pc::Parity::Odd, 2}), "4800 8O2");
}

}  // namespace
