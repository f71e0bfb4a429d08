#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

namespace qel {

// A point on the steady clock by which a wait on the outside world must be over. Set once
// when an exchange starts and passed down to every wait it makes, so that whatever the
// peer sends meanwhile the exchange cannot outlast it. A plain value: copy it freely.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // The moment `timeout` from now (no time at all when it is negative).
  static Deadline In(std::chrono::milliseconds timeout) {
    return Deadline(Clock::now() + (timeout.count() > 0 ? timeout : std::chrono::milliseconds(0)));
  }
  static Deadline In(std::int64_t timeout_ms) { return In(std::chrono::milliseconds(timeout_ms)); }

  bool Passed() const { return Clock::now() >= when_; }
  // The whole milliseconds left, rounded up so that a wait for them ends at or after the
  // deadline; 0 once it has passed.
  int RemainingMs() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when_ - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
  }

 private:
  explicit Deadline(Clock::time_point when) : when_(when) {}
  Clock::time_point when_;
};

}  // namespace qel
