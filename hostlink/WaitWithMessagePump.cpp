/*
 * Waits for events while the installed pump keeps window messages flowing. Each wait reads the
 * pump once, then alternates calling it with event waits of at most 10 ms, each capped by the time
 * left before any deadline.
 */
#include "hostlink/WaitWithMessagePump.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/Mutex.h"

namespace qel {
namespace {

// How often a waiting user-interface thread turns to its window messages.
constexpr std::chrono::milliseconds kPumpInterval{10};

Mutex pump_mutex;
MessagePump installed_pump GUARDED_BY(pump_mutex);

MessagePump CurrentPump() {
  // The pump is copied under the lock, so a wait calls it without holding the mutex and a later
  // SetMessagePump does not affect a wait under way.
  MutexLock lock(pump_mutex);
  return installed_pump;
}

int PumpAndWait(std::span<Event* const> events,
                std::optional<std::chrono::steady_clock::time_point> deadline) {
  using Clock = std::chrono::steady_clock;
  const MessagePump pump = CurrentPump();
  for (;;) {
    if (pump && !pump()) return kWaitQuit;
    std::optional<std::chrono::milliseconds> slice;
    if (pump) slice = kPumpInterval;
    if (deadline) {
      const auto left =
          std::max(std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()),
                   std::chrono::milliseconds(0));
      // Example: with a pump and 4 ms left the slice is 4 ms; without a pump it is all the time
      // left, and with neither it stays empty for a plain wait.
      slice = slice ? std::min(*slice, left) : left;
    }
    const int index = Event::WaitAny(events, slice);
    if (index != Event::kTimeout) return index;
    // A slice that ran out only ends the wait once the deadline itself has passed; otherwise the
    // pump runs again.
    if (deadline && Clock::now() >= *deadline) return kWaitTimedOut;
  }
}

}  // namespace

void SetMessagePump(MessagePump pump) {
  MutexLock lock(pump_mutex);
  installed_pump = std::move(pump);
}

int WaitWithMessagePump(std::span<Event* const> events) { return PumpAndWait(events, std::nullopt); }

int WaitWithMessagePump(std::span<Event* const> events, std::chrono::milliseconds timeout) {
  return PumpAndWait(events, std::chrono::steady_clock::now() + timeout);
}

}  // namespace qel
