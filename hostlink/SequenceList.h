#pragma once

#include <chrono>
#include <list>

#include "platform/Mutex.h"

namespace qel {

// The host sequence numbers in flight: each dispatched request holds one (1..999999,
// then 1 again) from its dispatch to the end of its worker, so that a stop of the host
// link can wait for the requests in flight. A number is never sent to the host. Safe to
// share between threads; every operation holds the list's lock and takes no other lock.
class CSequenceList {
 public:
  static constexpr int kMaxNumber = 999999;

  CSequenceList() = default;
  CSequenceList(const CSequenceList&) = delete;
  CSequenceList& operator=(const CSequenceList&) = delete;

  // The next number, now in use; 0 (none) while the host link stops (g_hostShutdownEvent).
  // A new number is not checked against those in use.
  [[nodiscard]] int Allocate() EXCLUDES(mutex_);
  // Ends the use of the first such number; false when it is not in use.
  [[nodiscard]] bool Release(int number) EXCLUDES(mutex_);
  int Count() const EXCLUDES(mutex_);
  // Forgets every number in use; the counter carries on.
  void Clear() EXCLUDES(mutex_);
  // Waits until no number is in use or the time is up; true when none is.
  [[nodiscard]] bool WaitUntilEmpty(std::chrono::milliseconds timeout) EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  CondVar emptied_;
  int counter_ GUARDED_BY(mutex_) = 0;  // the last number issued
  std::list<int> in_use_ GUARDED_BY(mutex_);
};

}  // namespace qel
