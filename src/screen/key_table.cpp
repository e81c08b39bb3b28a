#include "screen/key_table.h"

#include <iterator>

namespace screen {
namespace {

// The one table from host keys to BIOS codes. A named key gives its row's codes; a letter
// gives its row's scan code, which Alt turns into an extended key (0, then the scan code).
struct Row {
  NamedKey named;
  char letter;
  BiosKey bios;
};

constexpr Row kKeyTable[] = {
    {NamedKey::Enter, 0, {13, 0x1C}},    {NamedKey::Escape, 0, {27, 0x01}},
    {NamedKey::Backspace, 0, {8, 0x0E}}, {NamedKey::Tab, 0, {9, 0x0F}},
    {NamedKey::F1, 0, {0, 0x3B}},        {NamedKey::F2, 0, {0, 0x3C}},
    {NamedKey::F3, 0, {0, 0x3D}},        {NamedKey::F4, 0, {0, 0x3E}},
    {NamedKey::F5, 0, {0, 0x3F}},        {NamedKey::F6, 0, {0, 0x40}},
    {NamedKey::F7, 0, {0, 0x41}},        {NamedKey::F8, 0, {0, 0x42}},
    {NamedKey::F9, 0, {0, 0x43}},        {NamedKey::F10, 0, {0, 0x44}},
    {NamedKey::F11, 0, {0, 0x85}},       {NamedKey::F12, 0, {0, 0x86}},
    {NamedKey::Home, 0, {0, 0x47}},      {NamedKey::Up, 0, {0, 0x48}},
    {NamedKey::PageUp, 0, {0, 0x49}},    {NamedKey::Left, 0, {0, 0x4B}},
    {NamedKey::Right, 0, {0, 0x4D}},     {NamedKey::End, 0, {0, 0x4F}},
    {NamedKey::Down, 0, {0, 0x50}},      {NamedKey::PageDown, 0, {0, 0x51}},
    {NamedKey::Insert, 0, {0, 0x52}},    {NamedKey::Delete, 0, {0, 0x53}},
    // The letter keys, by their place on the keyboard.
    {NamedKey::None, 'q', {'q', 0x10}},  {NamedKey::None, 'w', {'w', 0x11}},
    {NamedKey::None, 'e', {'e', 0x12}},  {NamedKey::None, 'r', {'r', 0x13}},
    {NamedKey::None, 't', {'t', 0x14}},  {NamedKey::None, 'y', {'y', 0x15}},
    {NamedKey::None, 'u', {'u', 0x16}},  {NamedKey::None, 'i', {'i', 0x17}},
    {NamedKey::None, 'o', {'o', 0x18}},  {NamedKey::None, 'p', {'p', 0x19}},
    {NamedKey::None, 'a', {'a', 0x1E}},  {NamedKey::None, 's', {'s', 0x1F}},
    {NamedKey::None, 'd', {'d', 0x20}},  {NamedKey::None, 'f', {'f', 0x21}},
    {NamedKey::None, 'g', {'g', 0x22}},  {NamedKey::None, 'h', {'h', 0x23}},
    {NamedKey::None, 'j', {'j', 0x24}},  {NamedKey::None, 'k', {'k', 0x25}},
    {NamedKey::None, 'l', {'l', 0x26}},  {NamedKey::None, 'z', {'z', 0x2C}},
    {NamedKey::None, 'x', {'x', 0x2D}},  {NamedKey::None, 'c', {'c', 0x2E}},
    {NamedKey::None, 'v', {'v', 0x2F}},  {NamedKey::None, 'b', {'b', 0x30}},
    {NamedKey::None, 'n', {'n', 0x31}},  {NamedKey::None, 'm', {'m', 0x32}},
};

const Row* find_row(const HostKey& key) {
  const char letter = key.named == NamedKey::None && key.character >= 'A' && key.character <= 'Z'
                          ? static_cast<char>(key.character - 'A' + 'a')
                          : static_cast<char>(key.character);
  for (const Row& row : kKeyTable) {
    if (key.named != NamedKey::None ? row.named == key.named : row.letter != 0 && row.letter == letter) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<BiosKey> to_bios(const HostKey& key) {
  const Row* row = find_row(key);
  if (key.named != NamedKey::None) {
    if (!row) return std::nullopt;
    return row->bios;
  }
  if (key.alt) {
    if (!row) return std::nullopt;
    return BiosKey{0, row->bios.scan};
  }
  if (key.ctrl) {
    if (!row) return std::nullopt;
    return BiosKey{static_cast<uint8_t>(row->letter - 'a' + 1), row->bios.scan};
  }
  if (key.character < 0x20 || key.character > 0x7E) return std::nullopt;
  return BiosKey{key.character, row ? row->bios.scan : uint8_t{0}};
}

void deliver(Keyboard& keyboard, const HostKey& key) {
  if (key.named == NamedKey::Break) {
    keyboard.press_break();
    return;
  }
  if (const auto bios = to_bios(key)) keyboard.push(*bios);
}

}  // namespace screen
