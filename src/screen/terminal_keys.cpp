#include "screen/terminal_keys.h"

#include <cstdlib>

namespace screen {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCtrlC = 0x03;
constexpr size_t kLongestParams = 16;

struct Final {
  char final_byte;
  NamedKey key;
  bool shift = false;
};
// ESC [ x and ESC O x (and their modified forms ESC [ 1 ; m x).
constexpr Final kFinals[] = {
    {'A', NamedKey::Up},   {'B', NamedKey::Down}, {'C', NamedKey::Right}, {'D', NamedKey::Left},
    {'H', NamedKey::Home}, {'F', NamedKey::End},  {'P', NamedKey::F1},    {'Q', NamedKey::F2},
    {'R', NamedKey::F3},   {'S', NamedKey::F4},   {'M', NamedKey::Enter}, {'Z', NamedKey::Tab, true},
};

struct Tilde {
  int number;
  NamedKey key;
};
// ESC [ n ~, as the VT220 numbers them: the editing keys, then the function keys.
constexpr Tilde kTildes[] = {
    {1, NamedKey::Home},    {2, NamedKey::Insert},    {3, NamedKey::Delete}, {4, NamedKey::End},
    {5, NamedKey::PageUp},  {6, NamedKey::PageDown},  {7, NamedKey::Home},   {8, NamedKey::End},
    {11, NamedKey::F1},     {12, NamedKey::F2},       {13, NamedKey::F3},    {14, NamedKey::F4},
    {15, NamedKey::F5},     {17, NamedKey::F6},       {18, NamedKey::F7},    {19, NamedKey::F8},
    {20, NamedKey::F9},     {21, NamedKey::F10},      {23, NamedKey::F11},   {24, NamedKey::F12},
};

// The Linux console's ESC [ [ A .. E.
constexpr NamedKey kLinuxFunctions[] = {NamedKey::F1, NamedKey::F2, NamedKey::F3, NamedKey::F4, NamedKey::F5};

// xterm's modifier parameter: 1 plus a bit each for Shift (1), Alt (2), Ctrl (4) and Meta (8),
// Meta being Alt to us.
HostKey modified(NamedKey key, int modifier, bool shift) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  return named_key(key, (bits & 4) != 0, (bits & (2 | 8)) != 0, shift || (bits & 1) != 0);
}

}  // namespace

void TerminalKeyDecoder::ground(uint8_t byte, std::vector<HostKey>& out) {
  switch (byte) {
    case kEsc: state_ = State::Escape; return;
    case kCtrlC: out.push_back(named_key(NamedKey::Break)); return;
    case '\r': out.push_back(named_key(NamedKey::Enter)); return;
    case '\t': out.push_back(named_key(NamedKey::Tab)); return;
    case 0x08:
    case 0x7F: out.push_back(named_key(NamedKey::Backspace)); return;
    default: break;
  }
  if (byte >= 0x01 && byte <= 0x1A) {
    out.push_back(character_key(static_cast<uint8_t>('a' + byte - 1), true));
  } else if (byte >= 0x20 && byte <= 0x7E) {
    out.push_back(character_key(byte));
  }
  // Other control bytes and non-ASCII bytes have no BIOS code: dropped.
}

void TerminalKeyDecoder::feed(uint8_t byte, std::vector<HostKey>& out) {
  switch (state_) {
    case State::Ground:
      ground(byte, out);
      return;
    case State::Escape:
      if (byte == '[') {
        state_ = State::Csi;
        params_.clear();
      } else if (byte == 'O') {
        state_ = State::Ss3;
        params_.clear();
      } else if (byte == kEsc) {
        out.push_back(named_key(NamedKey::Escape));
      } else if (byte >= 0x20 && byte <= 0x7E) {
        state_ = State::Ground;
        out.push_back(character_key(byte, false, true));
      } else {
        state_ = State::Ground;
        out.push_back(named_key(NamedKey::Escape));
        ground(byte, out);
      }
      return;
    case State::Csi:
    case State::Ss3:
      if (state_ == State::Csi && byte == '[' && params_.empty()) {
        state_ = State::LinuxFunction;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        finish(byte, out);
      } else if (byte >= 0x20 && byte < 0x40) {
        if (params_.size() < kLongestParams) params_.push_back(static_cast<char>(byte));
      } else {
        // Not a sequence after all: drop what came so far, take the byte as typed.
        state_ = State::Ground;
        ground(byte, out);
      }
      return;
    case State::LinuxFunction:
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') out.push_back(named_key(kLinuxFunctions[byte - 'A']));
      return;
  }
}

void TerminalKeyDecoder::finish(uint8_t final_byte, std::vector<HostKey>& out) {
  // The parameters are "n;m": the key's number and the modifier. Some terminals send a
  // modified ESC O x with the modifier alone.
  const size_t semicolon = params_.find(';');
  const int number = std::atoi(params_.c_str());
  const int modifier = semicolon != std::string::npos ? std::atoi(params_.c_str() + semicolon + 1)
                       : state_ == State::Ss3      ? number
                                                   : 0;
  state_ = State::Ground;
  if (final_byte == '~') {
    for (const Tilde& t : kTildes) {
      if (t.number == number) out.push_back(modified(t.key, modifier, false));
    }
    return;
  }
  for (const Final& f : kFinals) {
    if (f.final_byte == static_cast<char>(final_byte)) out.push_back(modified(f.key, modifier, f.shift));
  }
}

void TerminalKeyDecoder::timeout(std::vector<HostKey>& out) {
  if (state_ == State::Escape) out.push_back(named_key(NamedKey::Escape));
  // ESC O or ESC [ with nothing after it was Alt with that character.
  if (state_ == State::Ss3 && params_.empty()) out.push_back(character_key('O', false, true));
  if (state_ == State::Csi && params_.empty()) out.push_back(character_key('[', false, true));
  state_ = State::Ground;
}

}  // namespace screen
