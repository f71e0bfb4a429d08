/*
 * A manual-reset event that keeps a bool under a mutex and mirrors it in an eventfd counter, so
 * the counter is 1 exactly while the event is set. Set writes 1 and signals waiters, Reset reads
 * the counter back to 0, and Wait blocks on the condition variable. Every change is made under
 * mutex_, so the bool and the counter never disagree.
 */
#include "platform/PollableEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace qel {

// eventfd returns -1 when it fails, and each later use of the descriptor checks for that.
PollableEvent::PollableEvent(bool initially_set)
    : descriptor_(eventfd(initially_set ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC)), set_(initially_set) {}

PollableEvent::~PollableEvent() {
  if (descriptor_ >= 0) close(descriptor_);
}

void PollableEvent::Set() {
  MutexLock lock(mutex_);
  // Setting an event that is already set does nothing, so the counter never goes past 1.
  if (set_) return;
  set_ = true;
  if (descriptor_ >= 0) {
    const std::uint64_t one = 1;
    // A non-blocking eventfd write of 1 to a counter at 0 cannot fail.
    (void)!write(descriptor_, &one, sizeof one);
  }
  changed_.SignalAll();
}

void PollableEvent::Reset() {
  MutexLock lock(mutex_);
  // Skipping an event that is already clear avoids a read on a zero counter, which would fail with
  // EAGAIN.
  if (!set_) return;
  set_ = false;
  if (descriptor_ >= 0) {
    std::uint64_t count = 0;
    // Drains the counter to 0; nothing else writes to it.
    (void)!read(descriptor_, &count, sizeof count);
  }
}

bool PollableEvent::IsSet() const {
  MutexLock lock(mutex_);
  return set_;
}

bool PollableEvent::Wait(std::optional<std::chrono::milliseconds> timeout) {
  // A zero deadline stays unused when there is no timeout; a zero timeout times out at once and
  // returns the current state.
  const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  MutexLock lock(mutex_);
  // The loop copes with wakes that come without a Set.
  while (!set_) {
    if (!timeout) {
      changed_.Wait(mutex_);
    } else if (!changed_.WaitUntil(mutex_, deadline)) {
      // set_ is checked again after a timeout, so a Set at the deadline still counts.
      return set_;
    }
  }
  return true;
}

}  // namespace qel
