/*
 * Takes the ending signals on a thread with sigwait, so that the callback runs as ordinary code
 * and not in a signal handler.
 */
#include "host/end_signals.h"

#include <pthread.h>

#include <csignal>

namespace host {
namespace {

sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

}  // namespace

EndSignals::EndSignals() {
  const sigset_t set = end_signal_set();
  // sigwait needs its signals blocked, and the thread started next inherits this mask.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this] { watch(); });
}

EndSignals::~EndSignals() { stop(); }

void EndSignals::watch() {
  const sigset_t set = end_signal_set();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (stopping_.load()) return;
    std::lock_guard lock(mutex_);
    if (on_signal_) {
      on_signal_(sig);
    } else if (early_signal_ == 0) {
      // Only the first signal before attach() is kept.
      early_signal_ = sig;
    }
  }
}

void EndSignals::attach(std::function<void(int)> on_signal) {
  std::lock_guard lock(mutex_);
  on_signal_ = std::move(on_signal);
  // Runs on the caller's thread with mutex_ held, so the callback must not call attach().
  if (early_signal_ != 0) on_signal_(early_signal_);
}

void EndSignals::stop() {
  if (!thread_.joinable()) return;
  // Set before the signal goes out, so that the woken thread returns instead of handing SIGHUP on.
  stopping_.store(true);
  // The thread waits in sigwait: a signal of its set, sent to it alone, lets it see the flag.
  pthread_kill(thread_.native_handle(), SIGHUP);
  thread_.join();
}

}  // namespace host
