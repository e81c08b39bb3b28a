// How long the radio's replies are and what a reply must look like to be the radio's.
#include "cat/replies.h"

#include <gtest/gtest.h>

#include <vector>

#include "cat/commands.h"

namespace {

// Length 0 stands for a command that gets no reply. The two status updates differ in their fourth
// byte alone: 0x03 brings two records of 16 bytes, 0x02 just one.
TEST(Replies, LengthByCommand) {
  struct Case {
    cat::Command command;
    int length;
  };
  const Case cases[] = {
      {cat::status_update(), 32},
      {{0x00, 0x00, 0x00, 0x02, 0x10}, 16},
      {cat::read_meter(0xF4), 5},
      {cat::read_flags(), 6},
      {cat::set_frequency(cat::Vfo::A, 1'419'500), 0},
      {cat::ptt(true), 0},
      {cat::message_function(1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(cat::reply_length(c.command), c.length) << int{c.command[4]};
  // The last byte is that of a status update, so the length must not be judged from it alone.
  EXPECT_EQ(cat::reply_length(std::vector<uint8_t>{0x00, 0x10}), 0);  // not a whole command
}

// Misframed means that the bytes lack the reply's shape, here four equal bytes and then 0xF7;
// OutOfRange means that a record holds an impossible value.
TEST(Replies, FormTellsFramingFromRange) {
  std::vector<uint8_t> good_records(32);
  // VFO A's record starts at 0 and VFO B's at 16, with the frequency in bytes 1 to 4, high byte
  // first. A step is 0.625 Hz: 22712000 steps make 14195000 Hz.
  for (size_t first : {0u, 16u}) {
    // 14.195 MHz: 0x015A8EC0 steps.
    good_records[first + 1] = 0x01;
    good_records[first + 2] = 0x5A;
    good_records[first + 3] = 0x8E;
    good_records[first + 4] = 0xC0;
  }
  // VFO A's record stays good, so this case fails unless the second record is checked too.
  std::vector<uint8_t> low_b = good_records;
  low_b[16 + 1] = 0x00;  // VFO B at 0x005A8EC0 steps, 3.71 MHz: in range
  low_b[16 + 2] = 0x00;  // and at 0x00008EC0 steps, 22.9 kHz: below 100 kHz
  std::vector<uint8_t> mode_7 = good_records;
  mode_7[7] = 0x07;
  struct Case {
    const char* what;
    cat::Command command;
    std::vector<uint8_t> reply;
    cat::ReplyForm form;
  };
  const Case cases[] = {
      {"a meter reading", cat::read_meter(0), {0x42, 0x42, 0x42, 0x42, 0xF7}, cat::ReplyForm::Good},
      {"unequal bytes", cat::read_meter(0), {0x42, 0x42, 0x43, 0x42, 0xF7}, cat::ReplyForm::Misframed},
      {"shifted by one", cat::read_meter(0), {0xF7, 0x42, 0x42, 0x42, 0x42}, cat::ReplyForm::Misframed},
      {"both records in range", cat::status_update(), good_records, cat::ReplyForm::Good},
      {"VFO B below 100 kHz", cat::status_update(), low_b, cat::ReplyForm::OutOfRange},
      {"mode number 7", cat::status_update(), mode_7, cat::ReplyForm::OutOfRange},
      {"flags: any bytes", cat::read_flags(), {0xFF, 0, 0, 0, 0, 0}, cat::ReplyForm::Good},
  };
  for (const Case& c : cases) EXPECT_EQ(cat::reply_form(c.command, c.reply), c.form) << c.what;
}

}  // namespace
