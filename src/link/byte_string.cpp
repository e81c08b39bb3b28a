/*
 * Holds a byte string with its length in element 0 and its bytes from index 1. Both constructors
 * and += add through append(), which silently drops bytes beyond kCapacity.
 */
#include "link/byte_string.h"

#include <algorithm>
#include <cstdio>

namespace mp::link {

ByteString::ByteString(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) append(b);
}

ByteString& ByteString::operator=(const ByteString& other) {
  const int n = other.length();
  // One more than the length, to take the length byte along.
  std::copy_n(other.bytes_.begin(), n + 1, bytes_.begin());
  return *this;
}

ByteString::ByteString(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) append(b);
}

void ByteString::append(uint8_t byte) {
  if (bytes_[0] == kCapacity) return;
  ++bytes_[0];
  bytes_[bytes_[0]] = byte;
}

ByteString& ByteString::operator+=(const ByteString& other) {
  const int n = other.length();  // taken first: other may be *this
  for (int i = 1; i <= n; ++i) append(other[i]);
  return *this;
}

std::string ByteString::hex() const {
  std::string out;
  char buf[4];
  for (int i = 1; i <= length(); ++i) {
    // Bytes 10 and 255 give "0A FF"; buf just holds a space, two digits and the terminator.
    std::snprintf(buf, sizeof buf, i == 1 ? "%02X" : " %02X", (*this)[i]);
    out += buf;
  }
  return out;
}

bool ByteString::operator==(const ByteString& other) const {
  // The length bytes are compared first, so strings of different lengths differ there.
  return std::equal(bytes_.begin(), bytes_.begin() + length() + 1, other.bytes_.begin());
}

}  // namespace mp::link
