#pragma once
#include <cstdint>
#include <optional>

#include "screen/keyboard.h"

namespace screen {

// The keys that are not characters, as every host key source names them.
enum class NamedKey : uint8_t {
  None,  // a character key: see HostKey::character
  Enter, Escape, Backspace, Tab,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete,
  Break,  // Ctrl-Break in the window, Ctrl-C in the terminal
};

// A key press as a host source reports it, before translation to BIOS codes.
struct HostKey {
  NamedKey named = NamedKey::None;
  uint8_t character = 0;  // the character typed, shift applied, when named is None
  bool ctrl = false;
  bool alt = false;
  bool shift = false;  // named keys only: a character already carries its shift
  bool operator==(const HostKey&) const = default;
};

inline HostKey named_key(NamedKey named, bool ctrl = false, bool alt = false, bool shift = false) {
  return {named, 0, ctrl, alt, shift};
}
inline HostKey character_key(uint8_t c, bool ctrl = false, bool alt = false) {
  return {NamedKey::None, c, ctrl, alt, false};
}

// The BIOS codes of a key press, as the enhanced keyboard's BIOS gives them; nothing for keys
// it gives no code (and for Break, which is no key but a signal). With several modifiers held,
// Alt counts before Ctrl and Ctrl before Shift, as in the BIOS.
std::optional<BiosKey> to_bios(const HostKey& key);

// Hands a key press to the keyboard: a break is noted, a key with a code is buffered.
void deliver(Keyboard& keyboard, const HostKey& key);

}  // namespace screen
