#include "screen/keyboard.h"

namespace screen {

Keyboard::Keyboard(pc::Machine& machine, TextConsole& console) : machine_(machine), console_(console) {}

bool Keyboard::ready() const { return count_ > 0 || held_second_code_ || break_pressed_; }

// A pending break counts as a key, as the BIOS puts a zero word into the buffer for it, so
// that a program that reads only waiting keys still comes to the read that ends it. The
// check never waits: the main loop calls it before every panel, and a loop that polls it
// does its own waiting.
bool Keyboard::key_pressed() {
  machine_.check_point();
  return ready();
}

uint8_t Keyboard::read_key() {
  machine_.check_point();
  while (!ready()) machine_.halt_until(pc::kNever);
  if (break_pressed_) {
    break_pressed_ = false;
    count_ = 0;
    waiting_.clear();
    held_second_code_.reset();
    console_.write_line("^C");
    machine_.exit(255);
  }
  if (held_second_code_) {
    const uint8_t code = *held_second_code_;
    held_second_code_.reset();
    return code;
  }
  const BiosKey key = buffer_[static_cast<size_t>(head_)];
  head_ = (head_ + 1) % kBufferKeys;
  --count_;
  if (!waiting_.empty()) {
    put(waiting_.front());
    waiting_.pop_front();
  }
  if (key.ascii == 0) held_second_code_ = key.scan;
  return key.ascii;
}

void Keyboard::FlushKeyboard() {
  // Keys the host has already taken in belong to the buffer being emptied.
  machine_.check_point();
  count_ = 0;
  head_ = 0;
  waiting_.clear();
}

void Keyboard::push(BiosKey key) {
  if (count_ < kBufferKeys) {
    put(key);
  } else if (waiting_.size() < kWaitingKeys) {
    waiting_.push_back(key);
  }
}

void Keyboard::put(BiosKey key) {
  buffer_[static_cast<size_t>((head_ + count_) % kBufferKeys)] = key;
  ++count_;
}

}  // namespace screen
