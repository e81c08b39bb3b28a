#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace mp::link {

// Plain-word notices about the radio link ("COM1: device lost", "no reply from radio"),
// posted by the host lines and the CAT exchange, shown by the console. Main flow only.
class Notices {
 public:
  // What the bottom strip has room for; posters shorten their texts to it.
  static constexpr size_t kWidth = 49;

  void post(std::string text) {
    if (text != text_) {
      text_ = std::move(text);
      ++version_;
    }
  }
  void clear() { post({}); }
  const std::string& current() const { return text_; }
  // Changes whenever the text does, so a viewer redraws only then.
  uint64_t version() const { return version_; }

 private:
  std::string text_;
  uint64_t version_ = 0;
};

}  // namespace mp::link
