/*
 * Implements a set/clear flag on a mutex. Each wait puts one stack Waiter into the list of every
 * clear event it scans, then sleeps on it; Set signals every listed Waiter, which rescans. Locks
 * are taken event first, then Waiter, and a waiter never calls into an event while holding its own
 * lock.
 */
#include "platform/Event.h"

#include <algorithm>

namespace qel {

Event::Event(ResetMode mode, bool initially_set) : mode_(mode), set_(initially_set) {}

void Event::Set() {
  MutexLock lock(mutex_);
  set_ = true;
  for (Waiter* waiter : waiters_) {
    MutexLock waiter_lock(waiter->mutex);
    waiter->woken = true;
    waiter->woken_cv.Signal();
  }
}

void Event::Reset() {
  MutexLock lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  MutexLock lock(mutex_);
  return set_;
}

bool Event::Wait(std::optional<std::chrono::milliseconds> timeout) {
  Event* self = this;
  return WaitAny(std::span<Event* const>(&self, 1), timeout) == 0;
}

bool Event::TryConsumeOrRegister(Waiter* waiter) {
  MutexLock lock(mutex_);
  if (set_) {
    // Only the consuming waiter clears an auto-reset event, so the other woken waiters find it
    // clear on rescan and sleep again.
    if (mode_ == ResetMode::kAuto) set_ = false;
    return true;
  }
  // A waiter stays registered across rescans of the same wait; the check keeps it listed once.
  if (std::find(waiters_.begin(), waiters_.end(), waiter) == waiters_.end()) {
    waiters_.push_back(waiter);
  }
  return false;
}

void Event::Unregister(Waiter* waiter) {
  MutexLock lock(mutex_);
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
}

int Event::WaitAny(std::span<Event* const> events, std::optional<std::chrono::milliseconds> timeout) {
  const bool bounded = timeout.has_value();
  const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  Waiter waiter;
  int result = kTimeout;
  for (;;) {
    {
      // Clear before scanning: a Set that lands during the scan wakes the next wait.
      MutexLock lock(waiter.mutex);
      waiter.woken = false;
    }
    // Example: A is clear and B is auto-reset and set. A registers the waiter, B is consumed and
    // cleared, and the answer is 1.
    for (std::size_t i = 0; i < events.size() && result == kTimeout; ++i) {
      if (events[i]->TryConsumeOrRegister(&waiter)) result = static_cast<int>(i);
    }
    if (result != kTimeout) break;
    MutexLock lock(waiter.mutex);
    bool timed_out = false;
    while (!waiter.woken && !timed_out) {
      if (bounded) {
        timed_out = !waiter.woken_cv.WaitUntil(waiter.mutex, deadline) && !waiter.woken;
      } else {
        waiter.woken_cv.Wait(waiter.mutex);
      }
    }
    if (timed_out) break;
  }
  for (Event* event : events) event->Unregister(&waiter);
  return result;
}

}  // namespace qel
