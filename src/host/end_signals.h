#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace host {

// The signals that end the program (INT, QUIT, PIPE, TERM, HUP) are taken by a thread of its
// own and handed to the main flow, which ends the program through the termination chain.
// Build it before any other thread starts, so that every thread inherits the blocked set.
class EndSignals {
 public:
  EndSignals();
  // Stops and joins the thread.
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // From now on each signal goes to `on_signal`, on the signal thread; one that came earlier
  // is handed over at once.
  void attach(std::function<void(int signal_number)> on_signal);
  // No signal is handed over after this returns; the thread is gone. Call before what
  // on_signal reaches goes.
  void stop();

 private:
  void watch();

  std::mutex mutex_;
  std::function<void(int)> on_signal_;  // guarded by mutex_
  int early_signal_ = 0;                // guarded by mutex_
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace host
