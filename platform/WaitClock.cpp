/*
 * Measures time on steady_clock in milliseconds and waits on descriptors with poll(), working out
 * the time left again after each interruption; SystemWaitClock hands out one process-wide clock
 * built on both.
 */
#include "platform/WaitClock.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace qel {
namespace {

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class SystemClock final : public WaitClock {
 public:
  std::int64_t NowMs() override { return SteadyMs(); }
  int WaitForDescriptors(std::span<const WatchedDescriptor> descriptors, std::int64_t timeout_ms) override {
    return PollDescriptors(descriptors, timeout_ms);
  }
};

}  // namespace

int PollDescriptors(std::span<const WatchedDescriptor> descriptors, std::int64_t timeout_ms) {
  std::vector<pollfd> entries;
  entries.reserve(descriptors.size());
  for (const WatchedDescriptor& watched : descriptors) {
    const short events = watched.for_write ? POLLOUT : POLLIN;
    entries.push_back(pollfd{watched.descriptor, events, 0});
  }
  // With no limit the deadline is never read, since the wait is then -1 on every pass.
  const std::int64_t deadline = timeout_ms < 0 ? 0 : SteadyMs() + timeout_ms;
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const std::int64_t left = deadline - SteadyMs();
      // Example: timeout_ms 500 with 320 ms gone leaves a 180 ms wait; once the deadline has
      // passed the wait is 0, so poll only looks.
      wait_ms = left <= 0 ? 0 : static_cast<int>(left);
    }
    const int ready = poll(entries.data(), entries.size(), wait_ms);
    if (ready > 0) break;
    if (ready == 0) return kPollTimedOut;
    if (errno != EINTR) return kPollFailed;
  }
  // When several descriptors are ready, the lowest index wins.
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (entries[index].revents != 0) return static_cast<int>(index);
  }
  return kPollTimedOut;
}

WaitClock& SystemWaitClock() {
  // Built once, on first use; the language makes that first construction safe across threads.
  static SystemClock clock;
  return clock;
}

}  // namespace qel
