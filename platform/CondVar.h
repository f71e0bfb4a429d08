#pragma once

#include <chrono>
#include <condition_variable>

#include "platform/Mutex.h"

namespace qel {

// A condition variable tied to a Mutex: a waiter holds the mutex, the wait releases it
// and takes it back before returning. Callers re-check their condition after every
// return (wake-ups may be spurious). Safe to share between threads.
class CondVar {
 public:
  void Wait(Mutex& mutex) REQUIRES(mutex);
  // False when the deadline passed (the condition may still have become true).
  bool WaitUntil(Mutex& mutex, std::chrono::steady_clock::time_point deadline) REQUIRES(mutex);
  void NotifyAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace qel
