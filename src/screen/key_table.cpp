/*
 * Translates a host key press into the character and scan code pair that the keyboard buffers.
 * deliver is the way in: it passes a break to the keyboard as a signal and sends every other press
 * through to_bios, dropping those that come back without a code. to_bios looks a named key up in
 * one table and picks a column by modifier, or looks a character up in the other and works the
 * code out from its row. The tables are constant and no state is kept between calls, so the result
 * depends on the HostKey alone.
 */
#include "screen/key_table.h"

namespace screen {
namespace {

// Keyboard::read_key returns the 0 first and holds the scan code for the next read, so such a key
// takes two reads.
constexpr BiosKey extended(uint8_t scan) { return {0, scan}; }

// The keys that are not characters: their codes alone and with Shift, Ctrl or Alt.
struct NamedRow {
  NamedKey named;
  BiosKey plain, shift, ctrl, alt;
};

// One row per key, as find_named stops at the first match. Break has no row, so to_bios yields
// nothing for it.
constexpr NamedRow kNamedKeys[] = {
    {NamedKey::Enter, {13, 0x1C}, {13, 0x1C}, {10, 0x1C}, extended(0x1C)},
    {NamedKey::Escape, {27, 0x01}, {27, 0x01}, {27, 0x01}, extended(0x01)},
    {NamedKey::Backspace, {8, 0x0E}, {8, 0x0E}, {127, 0x0E}, extended(0x0E)},
    {NamedKey::Tab, {9, 0x0F}, extended(0x0F), extended(0x94), extended(0xA5)},
    {NamedKey::F1, extended(0x3B), extended(0x54), extended(0x5E), extended(0x68)},
    {NamedKey::F2, extended(0x3C), extended(0x55), extended(0x5F), extended(0x69)},
    {NamedKey::F3, extended(0x3D), extended(0x56), extended(0x60), extended(0x6A)},
    {NamedKey::F4, extended(0x3E), extended(0x57), extended(0x61), extended(0x6B)},
    {NamedKey::F5, extended(0x3F), extended(0x58), extended(0x62), extended(0x6C)},
    {NamedKey::F6, extended(0x40), extended(0x59), extended(0x63), extended(0x6D)},
    {NamedKey::F7, extended(0x41), extended(0x5A), extended(0x64), extended(0x6E)},
    {NamedKey::F8, extended(0x42), extended(0x5B), extended(0x65), extended(0x6F)},
    {NamedKey::F9, extended(0x43), extended(0x5C), extended(0x66), extended(0x70)},
    {NamedKey::F10, extended(0x44), extended(0x5D), extended(0x67), extended(0x71)},
    {NamedKey::F11, extended(0x85), extended(0x87), extended(0x89), extended(0x8B)},
    {NamedKey::F12, extended(0x86), extended(0x88), extended(0x8A), extended(0x8C)},
    // The cursor and editing keys: Shift leaves them as they are.
    {NamedKey::Home, extended(0x47), extended(0x47), extended(0x77), extended(0x97)},
    {NamedKey::Up, extended(0x48), extended(0x48), extended(0x8D), extended(0x98)},
    {NamedKey::PageUp, extended(0x49), extended(0x49), extended(0x84), extended(0x99)},
    {NamedKey::Left, extended(0x4B), extended(0x4B), extended(0x73), extended(0x9B)},
    {NamedKey::Right, extended(0x4D), extended(0x4D), extended(0x74), extended(0x9D)},
    {NamedKey::End, extended(0x4F), extended(0x4F), extended(0x75), extended(0x9F)},
    {NamedKey::Down, extended(0x50), extended(0x50), extended(0x91), extended(0xA0)},
    {NamedKey::PageDown, extended(0x51), extended(0x51), extended(0x76), extended(0xA1)},
    {NamedKey::Insert, extended(0x52), extended(0x52), extended(0x92), extended(0xA2)},
    {NamedKey::Delete, extended(0x53), extended(0x53), extended(0x93), extended(0xA3)},
};

// The character keys the BIOS knows by their place on the keyboard: the scan code that comes
// with the character, and the one that comes alone (after 0) with Alt. Ctrl turns a letter
// into its control character; other characters have no code with Ctrl.
struct CharRow {
  // Letters must stand here in lower case: find_char folds capitals before comparing, and the Ctrl
  // test in to_bios accepts only 'a' to 'z'.
  char character;  // unshifted
  uint8_t scan, alt_scan;
};

// For most keys both codes are equal; the digits, '-' and '=' have a separate one for Alt, so
// Alt+1 gives 0 and 0x78. Space and shifted signs such as '!' have no row.
constexpr CharRow kCharKeys[] = {
    {'1', 0x02, 0x78}, {'2', 0x03, 0x79}, {'3', 0x04, 0x7A}, {'4', 0x05, 0x7B}, {'5', 0x06, 0x7C},
    {'6', 0x07, 0x7D}, {'7', 0x08, 0x7E}, {'8', 0x09, 0x7F}, {'9', 0x0A, 0x80}, {'0', 0x0B, 0x81},
    {'-', 0x0C, 0x82}, {'=', 0x0D, 0x83},
    {'q', 0x10, 0x10}, {'w', 0x11, 0x11}, {'e', 0x12, 0x12}, {'r', 0x13, 0x13}, {'t', 0x14, 0x14},
    {'y', 0x15, 0x15}, {'u', 0x16, 0x16}, {'i', 0x17, 0x17}, {'o', 0x18, 0x18}, {'p', 0x19, 0x19},
    {'[', 0x1A, 0x1A}, {']', 0x1B, 0x1B},
    {'a', 0x1E, 0x1E}, {'s', 0x1F, 0x1F}, {'d', 0x20, 0x20}, {'f', 0x21, 0x21}, {'g', 0x22, 0x22},
    {'h', 0x23, 0x23}, {'j', 0x24, 0x24}, {'k', 0x25, 0x25}, {'l', 0x26, 0x26}, {';', 0x27, 0x27},
    {'\'', 0x28, 0x28}, {'`', 0x29, 0x29}, {'\\', 0x2B, 0x2B},
    {'z', 0x2C, 0x2C}, {'x', 0x2D, 0x2D}, {'c', 0x2E, 0x2E}, {'v', 0x2F, 0x2F}, {'b', 0x30, 0x30},
    {'n', 0x31, 0x31}, {'m', 0x32, 0x32}, {',', 0x33, 0x33}, {'.', 0x34, 0x34}, {'/', 0x35, 0x35},
};

bool is_upper(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// The pointer leads into the constant table, so it stays valid; null means the key has no row.
const NamedRow* find_named(NamedKey named) {
  for (const NamedRow& row : kNamedKeys) {
    if (row.named == named) return &row;
  }
  return nullptr;
}

const CharRow* find_char(uint8_t character) {
  // A capital letter is its letter key with Shift.
  const auto unshifted = static_cast<char>(is_upper(character) ? character - 'A' + 'a' : character);
  for (const CharRow& row : kCharKeys) {
    if (row.character == unshifted) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<BiosKey> to_bios(const HostKey& key) {
  if (key.named != NamedKey::None) {
    const NamedRow* row = find_named(key.named);
    if (!row) return std::nullopt;
    // The order of the tests sets the precedence: Ctrl+Shift+F1 takes the Ctrl column, 0x5E.
    return key.alt ? row->alt : key.ctrl ? row->ctrl : key.shift ? row->shift : row->plain;
  }
  // A null row is no failure yet: Alt and Ctrl need one, a plain character does not.
  const CharRow* row = find_char(key.character);
  if (key.alt) {
    if (!row) return std::nullopt;
    return extended(row->alt_scan);
  }
  if (key.ctrl) {
    if (!row || row->character < 'a' || row->character > 'z') return std::nullopt;
    // Counted from 'a' as 1: Ctrl+C as a character key gives 3 with scan code 0x2E, whether it
    // came as 'c' or 'C'.
    return BiosKey{static_cast<uint8_t>(row->character - 'a' + 1), row->scan};
  }
  if (key.character < 0x20 || key.character > 0x7E) return std::nullopt;
  // The character goes out as typed, not as its row has it: 'A' gives 65 with the scan code of
  // 'a', 0x1E, and '!' gives 33 with scan code 0.
  return BiosKey{key.character, row ? row->scan : uint8_t{0}};
}

void deliver(Keyboard& keyboard, const HostKey& key) {
  // Must come before the translation, which would drop the break.
  if (key.named == NamedKey::Break) {
    keyboard.press_break();
    return;
  }
  if (const auto bios = to_bios(key)) keyboard.push(*bios);
}

}  // namespace screen
