#include "hostlink/WaitWithMessagePump.h"

#include <chrono>
#include <utility>

#include "platform/Mutex.h"

namespace qel {
namespace {

// How often a waiting user-interface thread turns to its window messages.
constexpr std::chrono::milliseconds kPumpInterval{10};

Mutex pump_mutex;
MessagePump installed_pump GUARDED_BY(pump_mutex);

MessagePump CurrentPump() {
  MutexLock lock(pump_mutex);
  return installed_pump;
}

}  // namespace

void SetMessagePump(MessagePump pump) {
  MutexLock lock(pump_mutex);
  installed_pump = std::move(pump);
}

int WaitWithMessagePump(std::span<Event* const> events) {
  const MessagePump pump = CurrentPump();
  if (!pump) return Event::WaitAny(events);
  for (;;) {
    if (!pump()) return -1;
    const int index = Event::WaitAny(events, kPumpInterval);
    if (index != Event::kTimeout) return index;
  }
}

}  // namespace qel
