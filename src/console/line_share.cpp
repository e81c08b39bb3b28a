#include "console/line_share.h"

namespace console {
namespace {

constexpr uint8_t kStatusUpdate = 0x10, kReadMeter = 0xF7, kReadFlags = 0xFA;
constexpr int kRecordLength = 16;

rigctl::VfoRecord Record(const mp::link::ByteString& reply, int first) {
  rigctl::VfoRecord record{};
  for (int i = 0; i < kRecordLength; ++i) record[static_cast<size_t>(i)] = reply[first + i];
  return record;
}

rigctl::CatCommand Command(const mp::link::ByteString& bytes) {
  rigctl::CatCommand command{};
  for (size_t i = 0; i < command.size(); ++i) command[i] = bytes[static_cast<int>(i) + 1];
  return command;
}

}  // namespace

void RigctlShare::command_sent(const mp::link::ByteString&) { last_sequence_ = view_.command_sent(); }

void RigctlShare::reply_taken(const mp::link::ByteString& command, const mp::link::ByteString& reply) {
  const uint8_t opcode = command[5];
  const uint64_t now = clock_.now_us();
  if (opcode == kStatusUpdate && reply.length() == 2 * kRecordLength) {
    view_.status_update(last_sequence_, Record(reply, 1), Record(reply, 1 + kRecordLength), now);
  } else if (opcode == kReadMeter && reply.length() == 5) {
    view_.meter_read(command[1], reply[1], now);
  } else if (opcode == kReadFlags && command[4] == 0x01 && reply.length() == 6) {
    rigctl::FlagBytes flags{};
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = reply[static_cast<int>(i) + 1];
    view_.flags_read(last_sequence_, flags, now);
  }
}

void RigctlShare::reply_failed(const mp::link::ByteString& command) {
  view_.read_failed(command.length() == 5 ? rigctl::item_read_by(Command(command)) : std::nullopt, clock_.now_us());
}

std::optional<mp::link::ByteString> RigctlShare::next_command() {
  const std::optional<rigctl::RadioView::Shared> shared = view_.take_command(clock_.now_us());
  if (!shared) return std::nullopt;
  // A read's reply is the next one handed in, numbered as the read.
  if (rigctl::item_read_by(shared->command)) last_sequence_ = shared->sequence;
  mp::link::ByteString command;
  for (uint8_t byte : shared->command) command.append(byte);
  return command;
}

}  // namespace console
