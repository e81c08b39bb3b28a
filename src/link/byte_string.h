#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Under mp: POSIX declares a function ::link, so no namespace of that name can stand at global scope.
namespace mp::link {

// A length byte and positions 1 to 255. Assigning a byte string of length L writes the length
// and positions 1 to L and leaves positions L + 1 to 255 as they were: the VFO-B panel reads
// positions 17 to 32 of the reply store after shorter replies have been stored into it.
class ByteString {
 public:
  static constexpr int kCapacity = 255;

  ByteString() = default;
  ByteString(std::initializer_list<uint8_t> bytes);
  // The bytes in order, as a command or reply built elsewhere; what does not fit is dropped.
  explicit ByteString(std::span<const uint8_t> bytes);

  ByteString(const ByteString& other) = default;
  ByteString& operator=(const ByteString& other);

  int length() const { return bytes_[0]; }
  // Position 1 to 255, whatever the current length.
  uint8_t& operator[](int position) { return bytes_[static_cast<size_t>(position)]; }
  uint8_t operator[](int position) const { return bytes_[static_cast<size_t>(position)]; }

  // Appends one byte, or another string; what does not fit in 255 is dropped.
  void append(uint8_t byte);
  ByteString& operator+=(const ByteString& other);
  friend ByteString operator+(ByteString a, const ByteString& b) { return a += b; }

  // Positions 1 to length.
  std::span<const uint8_t> bytes() const { return {&bytes_[1], static_cast<size_t>(length())}; }
  // Positions `first` to 255, whatever the current length.
  std::span<const uint8_t> positions(int first) const { return std::span(bytes_).subspan(static_cast<size_t>(first)); }
  std::string_view text() const { return {reinterpret_cast<const char*>(&bytes_[1]), static_cast<size_t>(length())}; }
  std::string hex() const;  // "00 00 00 03 10", for logs and test messages

  // Compares length and positions 1 to length only.
  bool operator==(const ByteString& other) const;

 private:
  std::array<uint8_t, kCapacity + 1> bytes_{};
};

}  // namespace mp::link

