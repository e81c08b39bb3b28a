/*
 * Judges a reply by the command it answers: opcode and parameter pick the expected length from a
 * table, and two predicates test a meter reading's framing and the records of a status reply. Both
 * predicates return true for opcodes they have no rule for, so true alone does not show that a
 * command was recognised.
 */
#include "link/reply_check.h"

#include <cstdint>

namespace mp::link {
namespace {

constexpr uint8_t kStatusUpdate = 0x10, kReadMeter = 0xF7, kReadFlags = 0xFA;
constexpr int kRecordLength = 16;
// The radio tunes 100 kHz to 30 MHz; a record counts in steps of 0.625 Hz.
constexpr int64_t kLowestSteps = 100'000 * 8 / 5, kHighestSteps = 30'000'000LL * 8 / 5;
constexpr uint8_t kModeMask = 0x07, kNoMode = 0x07;

// Positions past the length may hold bytes of an earlier, longer string, so a short command gives
// 0, which matches no opcode here.
uint8_t Opcode(const ByteString& command) { return command.length() < 5 ? 0 : command[5]; }

struct Read {
  uint8_t opcode;
  int param;  // byte 4, or any when below 0
  int16_t length;
};
constexpr Read kReads[] = {
    {kStatusUpdate, 0x03, 32},
    {kStatusUpdate, 0x02, kRecordLength},
    {kReadMeter, -1, 5},
    {kReadFlags, 0x01, 6},
};

// The record whose byte 0 stands at `first` of the reply.
bool RecordInRange(const ByteString& reply, int first) {
  const int32_t steps = RecordFrequencySteps(reply, first);
  return steps >= kLowestSteps && steps <= kHighestSteps && (reply[first + 7] & kModeMask) != kNoMode;
}

}  // namespace

int32_t RecordFrequencySteps(const ByteString& reply, int first) {
  // 01 5A AE 00 gives 22,720,000 steps, 14.2 MHz; a top byte of 0x80 or more comes out negative
  // and fails the lower bound.
  return static_cast<int32_t>(static_cast<uint32_t>(reply[first + 1]) << 24 |
                              static_cast<uint32_t>(reply[first + 2]) << 16 |
                              static_cast<uint32_t>(reply[first + 3]) << 8 | reply[first + 4]);
}

int16_t ReplyLength(const ByteString& command) {
  if (command.length() != 5) return 0;
  for (const Read& r : kReads) {
    if (r.opcode == command[5] && (r.param < 0 || r.param == command[4])) return r.length;
  }
  return 0;
}

bool AnswersCommand(const ByteString& command) { return ReplyLength(command) > 0; }

bool ReplyFramed(const ByteString& command, const ByteString& reply) {
  if (Opcode(command) != kReadMeter) return true;
  return reply.length() == 5 && reply[1] == reply[2] && reply[2] == reply[3] && reply[3] == reply[4] &&
         reply[5] == kReadMeter;
}

bool ReplyInRange(const ByteString& command, const ByteString& reply) {
  if (Opcode(command) != kStatusUpdate) return true;
  // Only whole records are checked: 32 bytes give starts 1 and 17, fewer than 16 give none and
  // pass.
  for (int first = 1; first + kRecordLength - 1 <= reply.length(); first += kRecordLength) {
    if (!RecordInRange(reply, first)) return false;
  }
  return true;
}

}  // namespace mp::link
