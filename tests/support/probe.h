#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "pc/clock.h"
#include "pc/event_source.h"

// Runs each action at its moment of the virtual clock, at the machine's next waiting point:
// a look at the screen in the middle of an entry, or the window being closed.
class Probe final : public pc::EventSource {
 public:
  explicit Probe(const pc::Clock& clock) : clock_(clock) {}
  void at(uint64_t at_us, std::function<void()> action) {
    auto it = actions_.begin();
    while (it != actions_.end() && it->first <= at_us) ++it;
    actions_.insert(it, {at_us, std::move(action)});
  }
  void poll() override {
    while (!actions_.empty() && actions_.front().first <= clock_.now_us()) {
      const std::function<void()> action = std::move(actions_.front().second);
      actions_.erase(actions_.begin());
      action();
    }
  }
  uint64_t next_event_us() const override { return actions_.empty() ? pc::kNever : actions_.front().first; }

 private:
  const pc::Clock& clock_;
  std::vector<std::pair<uint64_t, std::function<void()>>> actions_;
};
