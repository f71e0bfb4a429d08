#pragma once

#include <chrono>

#include "platform/Mutex.h"

namespace qel {

// The request workers in flight, with an upper bound: the host thread enters before it
// starts a worker, each worker leaves at its very end. Safe to share between threads.
class CWorkerCount {
 public:
  explicit CWorkerCount(int limit) : limit_(limit) {}
  CWorkerCount(const CWorkerCount&) = delete;
  CWorkerCount& operator=(const CWorkerCount&) = delete;

  // Counts one more worker; false (nothing counted) at the limit.
  [[nodiscard]] bool TryEnter() EXCLUDES(mutex_);
  void Leave() EXCLUDES(mutex_);
  int Count() const EXCLUDES(mutex_);
  // Waits until no worker is in flight or the time is up; true when none is.
  [[nodiscard]] bool WaitUntilNone(std::chrono::milliseconds timeout) EXCLUDES(mutex_);

 private:
  const int limit_;
  mutable Mutex mutex_;
  CondVar none_left_;
  int count_ GUARDED_BY(mutex_) = 0;
};

}  // namespace qel
