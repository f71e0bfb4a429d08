#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Event.h"

namespace qel {

// A thread its owner waits for with a time limit, so that no stop can hang. The body runs
// on a new thread; JoinWithin waits for it to return and joins it, or, when the time runs
// out, lets it finish on its own (detached). So the body must hold shared ownership of
// everything it uses rather than point into its owner. Used by the owner's thread only.
class BoundedThread {
 public:
  BoundedThread() = default;
  BoundedThread(const BoundedThread&) = delete;
  BoundedThread& operator=(const BoundedThread&) = delete;
  // A thread still attached is let go (detached), never waited for.
  ~BoundedThread();

  // False (and no thread) when the system refuses one or a thread is still attached.
  [[nodiscard]] bool Start(std::function<void()> body);
  // True when no thread is attached any more because it ended (or none was started);
  // false when it did not end in time and was let go.
  [[nodiscard]] bool JoinWithin(std::chrono::milliseconds timeout);
  // A thread was started and is neither joined nor let go.
  bool IsAttached() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  std::shared_ptr<Event> ended_;
};

// Whether a thread of this process was let go while it may still run (a BoundedThread
// that did not end in time, or workers a stop gave up on). Such a thread may still use
// process-wide objects, so the process must then end without destroying them.
void NoteThreadLeftRunning();
bool ThreadsLeftRunning();

}  // namespace qel
