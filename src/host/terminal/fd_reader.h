#pragma once
#include <atomic>
#include <functional>
#include <thread>

namespace host {

// A thread that waits for input on one descriptor and hands what it finds to a callback,
// which says what to wait on next. One eventfd interrupts the wait: to stop the thread, or
// to have the callback run at once (a nudge). The callback runs on the thread only. It never
// spins: after a failed wait, or trouble on a descriptor it is asked to go on watching, it
// pauses a tenth of a second.
class FdReader {
 public:
  struct Wait {
    int fd = -1;          // the descriptor to watch for input; -1: none
    int timeout_ms = -1;  // run the callback after this long in any case; -1: no limit
  };
  // Given poll()'s revents for the descriptor: 0 after a timeout or a nudge.
  using Callback = std::function<Wait(short revents)>;

  FdReader() = default;
  ~FdReader() { stop(); }
  FdReader(const FdReader&) = delete;
  FdReader& operator=(const FdReader&) = delete;

  // Starts the thread, which first waits as `first` says. False (errno set) when the eventfd
  // cannot be made; nothing runs then.
  bool start(Wait first, Callback callback);
  // Thread-safe.
  void nudge();
  // Ends the thread and waits for it; from the thread itself (std::terminate running there)
  // it only lets it go. Safe more than once.
  void stop();

 private:
  void run(Wait wait);
  void back_off() const;

  int event_fd_ = -1;
  std::atomic<bool> stopping_{false};
  Callback callback_;
  std::thread thread_;
};

}  // namespace host
