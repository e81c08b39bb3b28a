/*
 * Works out from a command how many bytes answer it, and judges whether the bytes received have a
 * form the radio could send. reply_length searches a small rule table, while reply_form looks
 * inside meter readings and status updates only. Apart from the meter reading's, reply_form checks
 * no count, so that stays with the caller.
 */
#include "cat/replies.h"

#include <array>

#include "cat/commands.h"
#include "cat/status_flags.h"
#include "cat/vfo_record.h"

namespace cat {

namespace {

constexpr int kMeterReplyLength = 5;  // four equal bytes and the opcode

struct ReplyRule {
  uint8_t opcode;
  uint8_t p4;  // the parameter that picks the reply, where one does
  bool any_p4;
  int length;
};

constexpr std::array<ReplyRule, 4> kReplyRules = {{
    {kStatusUpdate, 0x03, false, 2 * static_cast<int>(kVfoRecordLength)},
    {kStatusUpdate, 0x02, false, static_cast<int>(kVfoRecordLength)},
    {kReadMeter, 0, true, kMeterReplyLength},
    {kReadFlags, 0x01, false, static_cast<int>(kFlagBytesLength)},
}};

}  // namespace

int reply_length(std::span<const uint8_t> c) {
  if (c.size() != kCommandLength) return 0;
  // A status update with P4 03 gives 32 and with 02 gives 16; another P4 matches no rule and gives
  // 0.
  for (const ReplyRule& r : kReplyRules)
    if (c[kOpcodeAt] == r.opcode && (r.any_p4 || c[kLastParameterAt] == r.p4)) return r.length;
  return 0;
}

ReplyForm reply_form(std::span<const uint8_t> c, std::span<const uint8_t> reply) {
  if (c.size() != kCommandLength) return ReplyForm::Good;
  if (c[kOpcodeAt] == kReadMeter) {
    const bool good = reply.size() == kMeterReplyLength && reply[0] == reply[1] && reply[1] == reply[2] &&
                      reply[2] == reply[3] && reply[4] == kReadMeter;
    return good ? ReplyForm::Good : ReplyForm::Misframed;
  }
  if (c[kOpcodeAt] == kStatusUpdate) {
    // Steps over whole records, at 0 and 16 for a 32-byte reply; a shorter remainder is not looked
    // at.
    for (size_t first = 0; first + kVfoRecordLength <= reply.size(); first += kVfoRecordLength) {
      if (!VfoRecordView(reply.subspan(first).first<kVfoRecordLength>()).in_range())
        return ReplyForm::OutOfRange;
    }
  }
  return ReplyForm::Good;
}

}  // namespace cat
