#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/PollableEvent.h"
#include "platform/WaitClock.h"

namespace qel::test {

// A wait clock for tests: real time plus an offset the test moves forward, so a
// 30000 ms idle period or a 35000 ms reply wait passes without waiting for it. Advance
// wakes the one thread that waits on the clock at that moment (the dial thread), which
// then measures its time-out again; other waiters see the new time at their next look.
// A thread that is between two waits when the clock moves may have measured what is
// left before the move and so wait the whole of it again: to end one particular wait,
// use AdvanceWhileWaiting, which moves the clock only while that wait is on.
// In warp mode every wait that finds nothing ready moves the clock to its own end at
// once, so a silent device times out every wait without delay (and a loop of waits
// spins): for short stretches of a test only. Safe to share between threads.
class TestWaitClock final : public WaitClock {
 public:
  std::int64_t NowMs() override;
  [[nodiscard]] int WaitForDescriptors(std::span<const WatchedDescriptor> descriptors,
                                       std::int64_t timeout_ms) override;

  void Advance(std::int64_t milliseconds);
  void SetWarp(bool on) { warp_ = on; }
  // Waits until some thread waits on the clock with a time-out of at least
  // min_timeout_ms and, while that wait is still on, moves the clock forward by
  // milliseconds (at least that time-out, so the wait ends and its thread finds its
  // time used up). False, with the clock unmoved, when no such wait came within real_timeout.
  [[nodiscard]] bool AdvanceWhileWaiting(std::int64_t min_timeout_ms, std::int64_t milliseconds,
                                         std::chrono::milliseconds real_timeout = std::chrono::seconds(20));

 private:
  void Register(std::int64_t timeout_ms, bool add);
  int WaitUntil(std::span<const WatchedDescriptor> descriptors, std::int64_t deadline);

  std::mutex waiters_mutex_;
  std::condition_variable waiters_changed_;
  std::vector<std::int64_t> waiting_timeouts_;  // guarded by waiters_mutex_
  std::atomic<std::int64_t> offset_ms_{0};
  std::atomic<bool> warp_{false};
  PollableEvent advanced_;
};

}  // namespace qel::test
