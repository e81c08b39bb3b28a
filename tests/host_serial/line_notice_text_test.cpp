/*
 * Feeds open_error_text a table of errno values, paths and device facts, and checks both texts it
 * returns: the short notice exactly, and the longer detail by a part it must contain.
 */
#include "host/line_notice_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(LineNoticeText, OpenErrorsInTheOperatorsWords) {
  const std::string usb = "/dev/ttyUSB0";
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0";
  struct Case {
    int err;
    std::string path;
    host::DeviceFacts facts;
    std::string notice, detail_part;
  };
  // What does not fit the strip is left out of the notice but must still be found in the detail.
  // The dialout notice, 39 characters, stays whole; with the 28-character group name it would be
  // 60, so the bracket goes. The same happens to the long ELIBMAX message. Those system messages
  // are the C library's English wording, so the EIO and ELIBMAX rows depend on it.
  const Case cases[] = {
      {ENOENT, usb, {}, "COM1: no such device /dev/ttyUSB0", "Is the adapter plugged in"},
      {ENXIO, usb, {}, "COM1: no such device /dev/ttyUSB0", "no such device /dev/ttyUSB0."},
      {ENODEV, by_id, {}, "COM1: no such device", by_id},  // the path does not fit the strip
      {EACCES, usb, {"dialout"}, "COM1: permission denied (dialout group)", "sudo usermod -aG dialout $USER"},
      {EACCES, usb, {}, "COM1: permission denied (dialout group)", "owns the device, dialout"},  // group unknown
      {EPERM, usb, {"uucp"}, "COM1: permission denied (uucp group)", "owns the device, uucp"},
      {EACCES, usb, {"a-group-name-too-long-to-fit"}, "COM1: permission denied", "a-group-name-too-long-to-fit"},
      {EBUSY, usb, {}, "COM1: device busy", "another program holds it"},
      {ENOTTY, "/dev/null", {}, "COM1: not a serial device", "/dev/null is not a serial device or terminal"},
      {EINVAL, usb, {}, "COM1: not a serial device", "not a serial device"},
      {EIO, usb, {}, "COM1: cannot open (Input/output error)", "cannot open /dev/ttyUSB0: Input/output error."},
      {ELIBMAX, usb, {}, "COM1: cannot open", "Attempting to link in too many shared libraries"},
  };
  for (const Case& c : cases) {
    const host::NoticeText text = host::open_error_text(c.err, "COM1", c.path, c.facts);
    // Prints the whole detail when a check fails, since the substring check alone would not show
    // it.
    SCOPED_TRACE(text.detail);
    EXPECT_EQ(text.notice, c.notice);
    EXPECT_LE(text.notice.size(), host::kNoticeStripChars);
    EXPECT_NE(text.detail.find(c.detail_part), std::string::npos);
  }
}

}  // namespace
