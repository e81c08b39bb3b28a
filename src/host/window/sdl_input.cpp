#include "host/window/sdl_input.h"

namespace host {
namespace {

using screen::NamedKey;

struct KeyName {
  SDL_Keycode sdl;
  NamedKey key;
};
constexpr KeyName kNamedKeys[] = {
    {SDLK_RETURN, NamedKey::Enter},  {SDLK_KP_ENTER, NamedKey::Enter},   {SDLK_ESCAPE, NamedKey::Escape},
    {SDLK_BACKSPACE, NamedKey::Backspace}, {SDLK_TAB, NamedKey::Tab},
    {SDLK_F1, NamedKey::F1},         {SDLK_F2, NamedKey::F2},            {SDLK_F3, NamedKey::F3},
    {SDLK_F4, NamedKey::F4},         {SDLK_F5, NamedKey::F5},            {SDLK_F6, NamedKey::F6},
    {SDLK_F7, NamedKey::F7},         {SDLK_F8, NamedKey::F8},            {SDLK_F9, NamedKey::F9},
    {SDLK_F10, NamedKey::F10},       {SDLK_F11, NamedKey::F11},          {SDLK_F12, NamedKey::F12},
    {SDLK_HOME, NamedKey::Home},     {SDLK_UP, NamedKey::Up},            {SDLK_PAGEUP, NamedKey::PageUp},
    {SDLK_LEFT, NamedKey::Left},     {SDLK_RIGHT, NamedKey::Right},      {SDLK_END, NamedKey::End},
    {SDLK_DOWN, NamedKey::Down},     {SDLK_PAGEDOWN, NamedKey::PageDown}, {SDLK_INSERT, NamedKey::Insert},
    {SDLK_DELETE, NamedKey::Delete},
};
// The keypad's second meanings, with Num Lock off (with it on, its digits come as text).
constexpr KeyName kKeypad[] = {
    {SDLK_KP_7, NamedKey::Home}, {SDLK_KP_8, NamedKey::Up},       {SDLK_KP_9, NamedKey::PageUp},
    {SDLK_KP_4, NamedKey::Left}, {SDLK_KP_6, NamedKey::Right},    {SDLK_KP_1, NamedKey::End},
    {SDLK_KP_2, NamedKey::Down}, {SDLK_KP_3, NamedKey::PageDown}, {SDLK_KP_0, NamedKey::Insert},
    {SDLK_KP_PERIOD, NamedKey::Delete},
};

// The keys besides the letters that have codes with Alt, by their place on the keyboard (the
// BIOS knows them by place, whatever the layout prints on them).
struct PlacedCharacter {
  SDL_Scancode scancode;
  char character;
};
constexpr PlacedCharacter kAltCharacters[] = {
    {SDL_SCANCODE_1, '1'},         {SDL_SCANCODE_2, '2'},          {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},         {SDL_SCANCODE_5, '5'},          {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},         {SDL_SCANCODE_8, '8'},          {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_0, '0'},         {SDL_SCANCODE_MINUS, '-'},      {SDL_SCANCODE_EQUALS, '='},
    {SDL_SCANCODE_LEFTBRACKET, '['}, {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_SEMICOLON, ';'},
    {SDL_SCANCODE_APOSTROPHE, '\''}, {SDL_SCANCODE_GRAVE, '`'},   {SDL_SCANCODE_BACKSLASH, '\\'},
    {SDL_SCANCODE_COMMA, ','},     {SDL_SCANCODE_PERIOD, '.'},     {SDL_SCANCODE_SLASH, '/'},
};

}  // namespace

std::optional<screen::HostKey> SdlInput::from_key_press(const SDL_Keysym& key) {
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  // AltGr reports as the mode key on layouts that have it: it types characters, not Alt.
  const bool alt = (key.mod & KMOD_ALT) != 0 && (key.mod & KMOD_MODE) == 0;
  if (key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE) {
    if (ctrl) return screen::named_key(NamedKey::Break);
    return std::nullopt;
  }
  for (const KeyName& k : kNamedKeys) {
    if (k.sdl == key.sym) return screen::named_key(k.key, ctrl, alt, shift);
  }
  if ((key.mod & KMOD_NUM) == 0) {
    for (const KeyName& k : kKeypad) {
      if (k.sdl == key.sym) return screen::named_key(k.key, ctrl, alt, shift);
    }
  }
  if (key.sym >= SDLK_a && key.sym <= SDLK_z && ctrl != alt) {
    return screen::character_key(static_cast<uint8_t>(key.sym), ctrl, alt);
  }
  if (alt && !ctrl) {
    for (const PlacedCharacter& p : kAltCharacters) {
      if (p.scancode == key.scancode) return screen::character_key(static_cast<uint8_t>(p.character), false, true);
    }
  }
  return std::nullopt;  // a character key: its text follows
}

bool SdlInput::handle(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN) {
    swallow_text_ = false;
    if (const auto key = from_key_press(event.key.keysym)) {
      swallow_text_ = key->alt;
      screen::deliver(keyboard_, *key);
    }
    return true;
  }
  if (event.type == SDL_TEXTINPUT) {
    if (swallow_text_) {
      swallow_text_ = false;
      return true;
    }
    // Only ASCII has BIOS codes; the bytes of other characters are all above 0x7F.
    for (const char* c = event.text.text; *c != '\0'; ++c) {
      const auto byte = static_cast<uint8_t>(*c);
      if (byte >= 0x20 && byte <= 0x7E) screen::deliver(keyboard_, screen::character_key(byte));
    }
    return true;
  }
  return event.type == SDL_KEYUP;
}

}  // namespace host
