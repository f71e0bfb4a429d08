/*
 * Keeps test time as the steady clock plus an atomic offset and uses a pollable event to wake
 * waits. Advance raises the offset and sets the event; WaitForDescriptors registers each bounded
 * wait's time-out under waiters_mutex_ for AdvanceWhileWaiting to find; WaitUntil polls the
 * caller's descriptors with the event, measuring what is left again after each wake.
 */
#include "tests/support/TestWaitClock.h"

#include <algorithm>
#include <vector>

namespace qel::test {

std::int64_t TestWaitClock::NowMs() {
  const auto real = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(real).count() + offset_ms_.load();
}

void TestWaitClock::Advance(std::int64_t milliseconds) {
  offset_ms_ += milliseconds;
  advanced_.Set();
}

void TestWaitClock::Register(std::int64_t timeout_ms, bool add) {
  std::lock_guard lock(waiters_mutex_);
  if (add) {
    waiting_timeouts_.push_back(timeout_ms);
  } else {
    // Removes one entry equal to the time-out, so two waits with the same time-out each add and
    // remove their own copy.
    waiting_timeouts_.erase(std::find(waiting_timeouts_.begin(), waiting_timeouts_.end(), timeout_ms));
  }
  waiters_changed_.notify_all();
}

bool TestWaitClock::AdvanceWhileWaiting(std::int64_t min_timeout_ms, std::int64_t milliseconds,
                                        std::chrono::milliseconds real_timeout) {
  std::unique_lock lock(waiters_mutex_);
  const bool waiting = waiters_changed_.wait_for(lock, real_timeout, [&] {
    return std::any_of(waiting_timeouts_.begin(), waiting_timeouts_.end(),
                       [&](std::int64_t timeout) { return timeout >= min_timeout_ms; });
  });
  if (!waiting) return false;
  // Still under the lock: the wait cannot leave its registration before the move, and its
  // end was fixed before it registered, so the move ends it.
  Advance(milliseconds);
  return true;
}

int TestWaitClock::WaitForDescriptors(std::span<const WatchedDescriptor> descriptors,
                                      std::int64_t timeout_ms) {
  // A negative time-out goes straight to the poll unregistered, so AdvanceWhileWaiting never sees
  // it.
  if (timeout_ms < 0) return PollDescriptors(descriptors, timeout_ms);
  // The end is fixed before the wait shows, so an Advance seen by WaitForWaiter ends it.
  const std::int64_t deadline = NowMs() + timeout_ms;
  Register(timeout_ms, true);
  const int result = WaitUntil(descriptors, deadline);
  Register(timeout_ms, false);
  return result;
}

int TestWaitClock::WaitUntil(std::span<const WatchedDescriptor> descriptors, std::int64_t deadline) {
  std::vector<WatchedDescriptor> watched(descriptors.begin(), descriptors.end());
  // The event's descriptor goes last, so a result of descriptors.size() means the clock moved and
  // a smaller index is the caller's.
  watched.push_back({advanced_.Descriptor()});
  const int advance_index = static_cast<int>(descriptors.size());
  for (;;) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0 || warp_) {
      const int ready = PollDescriptors(descriptors, 0);
      // Only in warp mode can nothing be ready with time left; the offset then jumps by that
      // remainder, e.g. 35000 ms left moves the clock 35000 ms on.
      if (ready == kPollTimedOut && left > 0) offset_ms_ += left;
      return ready;
    }
    const int woken = PollDescriptors(watched, left);
    if (woken != advance_index) return woken;
    // Resetting before looking again makes the next round wait only for a later Advance.
    advanced_.Reset();
  }
}

}  // namespace qel::test
