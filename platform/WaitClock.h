#pragma once

#include <cstdint>
#include <span>

namespace qel {

// One descriptor a wait watches: readable (or closed, or in error), or writable when
// for_write is set. A negative descriptor is never ready.
struct WatchedDescriptor {
  int descriptor = -1;
  bool for_write = false;
};

inline constexpr int kPollTimedOut = -1;
inline constexpr int kPollFailed = -2;

// Waits with poll() until one of the descriptors is ready or timeout_ms pass (negative:
// no limit; 0: only a look). Returns the lowest index that is ready, kPollTimedOut, or
// kPollFailed when poll itself fails. A signal restarts the wait for the time left.
[[nodiscard]] int PollDescriptors(std::span<const WatchedDescriptor> descriptors, std::int64_t timeout_ms);

// The time every timed wait of the dial path is measured on: a millisecond count that
// never goes back, and a wait for descriptors bounded by that same count. The process
// uses SystemWaitClock(); tests put in one that they can move forward. Implementations
// are safe to share between threads.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::int64_t NowMs() = 0;
  // As PollDescriptors, with timeout_ms measured on this clock.
  [[nodiscard]] virtual int WaitForDescriptors(std::span<const WatchedDescriptor> descriptors,
                                               std::int64_t timeout_ms) = 0;
};

// The monotonic system clock and a plain poll().
WaitClock& SystemWaitClock();

}  // namespace qel
