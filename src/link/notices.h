#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace mp::link {

// Plain-word notices about the radio link ("COM1: device lost", "no reply from radio"),
// posted by the CAT exchange and, in the console's words, for what the serial lines report;
// shown by the console. Main flow only.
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
  // Clearing leaves the standing notice, if there is one: a fact that outlasts the link's
  // own troubles ("rigctld port 4532 already in use").
  void clear() { post(standing_); }
  void post_standing(std::string text) {
    standing_ = std::move(text);
    post(standing_);
  }
  const std::string& current() const { return text_; }
  // True while nothing but the standing notice (or nothing at all) is shown.
  bool only_standing() const { return text_ == standing_; }
  // Changes whenever the text does, so a viewer redraws only then.
  uint64_t version() const { return version_; }

 private:
  std::string text_;
  std::string standing_;
  uint64_t version_ = 0;
};

}  // namespace mp::link
