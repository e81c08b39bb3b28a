#pragma once
#include <string>
#include <utility>

namespace pc {

// What became of an attempt that may fail (opening the display, listening, starting a
// thread): done, or not done and why, in a few plain words the operator may read.
class [[nodiscard]] Outcome {
 public:
  static Outcome done() { return Outcome(true, {}); }
  static Outcome failed(std::string why) { return Outcome(false, std::move(why)); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Empty when done.
  const std::string& why() const { return why_; }

 private:
  Outcome(bool ok, std::string why) : ok_(ok), why_(std::move(why)) {}

  bool ok_;
  std::string why_;
};

}  // namespace pc
