#pragma once

#include <chrono>
#include <functional>
#include <span>

#include "platform/Event.h"

namespace qel {

// Dispatches the calling thread's pending window messages; false when the application
// is quitting. The desktop program installs one for its user-interface thread.
using MessagePump = std::function<bool()>;

// Installs the pump (empty: none). Set before the interfaces start, cleared after they stop.
void SetMessagePump(MessagePump pump);

// What WaitWithMessagePump returns besides an event's index.
inline constexpr int kWaitQuit = -1;      // the pump reported that the application quits
inline constexpr int kWaitTimedOut = -2;  // the time limit passed first

// Waits, with no time limit, for the first of the events (lowest index wins when several
// are set) and returns its index; while it waits, the installed pump keeps the calling
// thread's window messages flowing. kWaitQuit when the pump reports that the application
// quits. Without a pump it is a plain wait. Used by every start routine that waits for a
// worker thread's started event.
[[nodiscard]] int WaitWithMessagePump(std::span<Event* const> events);
// The same with a time limit: kWaitTimedOut once it has passed.
[[nodiscard]] int WaitWithMessagePump(std::span<Event* const> events, std::chrono::milliseconds timeout);

}  // namespace qel
