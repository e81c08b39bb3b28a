/*
 * Turns one JSON text from a viewer into a key press, or into nothing. The text is parsed and
 * checked for its kind first, then the key's name is looked up in a fixed table, and a name not
 * found there is tried as a single printable ASCII character. No state is kept between calls.
 */
#include "web/key_message.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace web {

namespace {

using screen::NamedKey;

constexpr std::array<std::pair<std::string_view, NamedKey>, 26> kNamedKeys = {{
    {"Enter", NamedKey::Enter},
    {"Escape", NamedKey::Escape},
    {"Backspace", NamedKey::Backspace},
    {"Tab", NamedKey::Tab},
    {"F1", NamedKey::F1},
    {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},
    {"F4", NamedKey::F4},
    {"F5", NamedKey::F5},
    {"F6", NamedKey::F6},
    {"F7", NamedKey::F7},
    {"F8", NamedKey::F8},
    {"F9", NamedKey::F9},
    {"F10", NamedKey::F10},
    {"F11", NamedKey::F11},
    {"F12", NamedKey::F12},
    {"Home", NamedKey::Home},
    {"End", NamedKey::End},
    {"PageUp", NamedKey::PageUp},
    {"PageDown", NamedKey::PageDown},
    {"ArrowUp", NamedKey::Up},
    {"ArrowDown", NamedKey::Down},
    {"ArrowLeft", NamedKey::Left},
    {"ArrowRight", NamedKey::Right},
    {"Insert", NamedKey::Insert},
    {"Delete", NamedKey::Delete},
}};

// A missing name or a value that is not a boolean, such as 1 or "true", counts as false;
// get<bool>() on another type would throw.
bool flag(const nlohmann::json& message, const char* name) {
  const auto at = message.find(name);
  return at != message.end() && at->is_boolean() && at->get<bool>();
}

}  // namespace

std::optional<screen::HostKey> key_from_message(std::string_view text) {
  // With exceptions off, a text that does not parse gives a discarded value, which is_object()
  // rejects. That test must come first, since value() throws on anything but an object.
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object() || message.value("type", nlohmann::json()) != "key") return std::nullopt;
  const auto key = message.find("key");
  if (key == message.end() || !key->is_string()) return std::nullopt;
  const std::string& name = key->get_ref<const std::string&>();
  const bool ctrl = flag(message, "ctrl"), alt = flag(message, "alt"), shift = flag(message, "shift");
  for (const auto& [named_text, named] : kNamedKeys) {
    if (name == named_text) return screen::named_key(named, ctrl, alt, shift);
  }
  // A printable character, its shift already applied by the browser.
  if (name.size() == 1 && name[0] >= 0x20 && name[0] < 0x7F)
    return screen::character_key(static_cast<uint8_t>(name[0]), ctrl, alt);
  // Longer names end here, "Shift" among them, and so does a single letter beyond ASCII, which
  // takes two or more bytes in UTF-8.
  return std::nullopt;
}

}  // namespace web
