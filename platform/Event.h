#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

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
  struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
  };

  // Under mutex_: consumes the signal if set, else registers the waiter.
  bool TryConsumeOrRegister(Waiter* waiter);
  void Unregister(Waiter* waiter);

  const ResetMode mode_;
  mutable std::mutex mutex_;
  bool set_;                      // guarded by mutex_
  std::vector<Waiter*> waiters_;  // guarded by mutex_
};

}  // namespace qel
