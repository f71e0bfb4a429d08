/*
 * Counts workers under one mutex; Leave wakes the waiters when the count drops to zero, and
 * WaitUntilNone waits on that until its deadline.
 */
#include "hostlink/WorkerCount.h"

namespace qel {

bool CWorkerCount::TryEnter() {
  MutexLock lock(mutex_);
  if (count_ >= limit_) return false;
  ++count_;
  return true;
}

void CWorkerCount::Leave() {
  MutexLock lock(mutex_);
  if (--count_ == 0) none_left_.SignalAll();
}

int CWorkerCount::Count() const {
  MutexLock lock(mutex_);
  return count_;
}

bool CWorkerCount::WaitUntilNone(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  while (count_ > 0) {
    // The loop re-checks the count after every wake-up, and stops early only when the wait timed
    // out and the deadline has really passed.
    if (!none_left_.WaitUntil(mutex_, deadline) && std::chrono::steady_clock::now() >= deadline) break;
  }
  return count_ == 0;
}

}  // namespace qel
