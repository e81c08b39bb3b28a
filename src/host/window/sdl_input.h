#pragma once
#include <SDL.h>

#include <optional>

#include "screen/key_table.h"

namespace host {

// SDL's key events as host keys for the one key table. Characters come from text input
// (so that the keyboard layout and shift apply); the other keys with their modifiers, Ctrl
// and Alt with letters, Alt with the digit row and punctuation, and Ctrl-Break (the Pause
// key with Ctrl held) come from key presses.
class SdlInput {
 public:
  explicit SdlInput(screen::Keyboard& keyboard) : keyboard_(keyboard) {}
  // True when the event was a key event; its key, if any, is in the keyboard.
  bool handle(const SDL_Event& event);

  static std::optional<screen::HostKey> from_key_press(const SDL_Keysym& key);

 private:
  screen::Keyboard& keyboard_;
  bool swallow_text_ = false;  // the key press just taken with Alt also comes as text
};

}  // namespace host
