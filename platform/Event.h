#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/Mutex.h"

namespace qel {

// A signalled/clear flag that threads can wait on, in place of the kernel event of
// the original platform. A manual-reset event stays set until Reset(); an auto-reset
// event lets exactly one waiter through per Set() and clears itself. Safe to share
// between threads; an Event must outlive every wait on it.
class Event {
 public:
  enum class ResetMode { kManual, kAuto };
  static constexpr int kTimeout = -1;

  explicit Event(ResetMode mode, bool initially_set = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  // Waits until the event is set; no timeout waits forever. True when it was set.
  bool Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // Waits for the first of several events. When more than one is set, the one with
  // the lowest index wins (and only that one is consumed if it is auto-reset).
  // Returns that index, or kTimeout.
  static int WaitAny(std::span<Event* const> events,
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 private:
  // One waiting thread; every event it waits on signals it when set.
  struct Waiter {
    Mutex mutex;
    CondVar woken_cv;
    bool woken GUARDED_BY(mutex) = false;
  };

  // Consumes the signal if set, else registers the waiter.
  bool TryConsumeOrRegister(Waiter* waiter) EXCLUDES(mutex_);
  void Unregister(Waiter* waiter) EXCLUDES(mutex_);

  // Constant after construction.
  const ResetMode mode_;

  mutable Mutex mutex_;
  bool set_ GUARDED_BY(mutex_);
  std::vector<Waiter*> waiters_ GUARDED_BY(mutex_);
};

}  // namespace qel
