/*
 * Feeds the radio view from the console's own exchanges and passes the clients' queued commands to
 * the line. A command sent takes a sequence number from the view, and a status or flags reply is
 * handed over under it, so command_sent or next_command must run before the matching reply_taken.
 * Replies are sorted by the item their command reads.
 */
#include "console/line_share.h"

#include <algorithm>

#include "cat/replies.h"
#include "cat/vfo_record.h"

namespace console {
namespace {

// The record that starts at `first` of a reply's bytes.
cat::VfoRecordBytes Record(std::span<const uint8_t> bytes, size_t first) {
  cat::VfoRecordBytes record{};
  std::copy_n(bytes.subspan(first).begin(), record.size(), record.begin());
  return record;
}

}  // namespace

void RigctlShare::command_sent(const mp::link::ByteString&) { last_sequence_ = view_.command_sent(); }

void RigctlShare::reply_taken(const mp::link::ByteString& command, const mp::link::ByteString& reply) {
  const std::optional<rigctl::Item> item = rigctl::item_read_by(command.bytes());
  const std::span<const uint8_t> bytes = reply.bytes();
  // A reply to a command that reads no item, or one of the wrong length, is dropped here; the
  // fixed-size copies below rely on that length.
  if (!item || static_cast<int>(bytes.size()) != cat::reply_length(command.bytes())) return;
  const uint64_t now = clock_.now_us();
  if (*item == rigctl::kVfoItem) {
    // One reply carries two records back to back, the second starting at kVfoRecordLength.
    view_.status_update(last_sequence_, Record(bytes, 0), Record(bytes, cat::kVfoRecordLength), now);
  } else if (*item == rigctl::kFlagsItem) {
    cat::FlagBytes flags{};
    std::copy_n(bytes.begin(), flags.size(), flags.begin());
    view_.flags_read(last_sequence_, flags, now);
  } else {
    view_.meter_read(command.bytes()[cat::kMeterCodeAt], cat::meter_reading(bytes), now);
  }
}

void RigctlShare::reply_failed(const mp::link::ByteString& command) {
  view_.read_failed(rigctl::item_read_by(command.bytes()), clock_.now_us());
}

std::optional<mp::link::ByteString> RigctlShare::next_command() {
  const std::optional<rigctl::RadioView::Shared> shared = view_.take_command(clock_.now_us());
  if (!shared) return std::nullopt;
  // A read's reply is the next one handed in, numbered as the read.
  if (rigctl::item_read_by(shared->command)) last_sequence_ = shared->sequence;
  return mp::link::ByteString(shared->command);
}

}  // namespace console
