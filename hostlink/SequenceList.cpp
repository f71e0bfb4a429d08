/*
 * Issues and tracks host sequence numbers under one mutex. emptied_ is signalled whenever the
 * in-use list becomes empty, which is what WaitUntilEmpty waits for.
 */
#include "hostlink/SequenceList.h"

#include <algorithm>

#include "hostlink/HostEvents.h"

namespace qel {

int CSequenceList::Allocate() {
  MutexLock lock(mutex_);
  if (g_hostShutdownEvent.IsSet()) return 0;
  // counter_ goes from 999999 back to 1 and never yields 0, which Allocate returns only to refuse.
  if (++counter_ > kMaxNumber) counter_ = 1;
  in_use_.push_back(counter_);
  return counter_;
}

bool CSequenceList::Release(int number) {
  MutexLock lock(mutex_);
  const auto it = std::find(in_use_.begin(), in_use_.end(), number);
  if (it == in_use_.end()) return false;
  in_use_.erase(it);
  if (in_use_.empty()) emptied_.SignalAll();
  return true;
}

int CSequenceList::Count() const {
  MutexLock lock(mutex_);
  return static_cast<int>(in_use_.size());
}

void CSequenceList::Clear() {
  MutexLock lock(mutex_);
  in_use_.clear();
  emptied_.SignalAll();
}

bool CSequenceList::WaitUntilEmpty(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  while (!in_use_.empty()) {
    // The loop breaks only when the wait reports a timeout and the deadline has passed. Any other
    // wake loops back to check the list again.
    if (!emptied_.WaitUntil(mutex_, deadline) && std::chrono::steady_clock::now() >= deadline) break;
  }
  return in_use_.empty();
}

}  // namespace qel
