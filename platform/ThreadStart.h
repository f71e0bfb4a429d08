#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/Event.h"

namespace qel {

// The started/failed handshake between a thread's starter and the thread itself:
// the thread calls ReportStarted() once it is ready or ReportFailed() when it cannot
// run; the starter waits for whichever comes first. Safe to share between the two.
class ThreadStartHandshake {
 public:
  enum class Outcome { kStarted, kFailed, kTimedOut };

  void ReportStarted() { started_.Set(); }
  void ReportFailed() { failed_.Set(); }
  Outcome Wait(std::chrono::milliseconds timeout);

 private:
  Event started_{Event::ResetMode::kManual};
  Event failed_{Event::ResetMode::kManual};
};

// Starts body on a new thread; false (and no thread) when the system refuses one.
[[nodiscard]] bool StartThread(std::thread& thread, std::function<void()> body);

// The body of a thread whose end is known by a signal rather than by a join: one
// detached, one its owner may let go, or one joined only later. It runs work (whose
// captures go with it), frees what the crypto library keeps for the thread and only then
// runs signal_end. Whoever waits for that signal may end the process at once, while the
// thread is still ending; so after it the thread frees nothing but signal_end's own
// captures, which must own memory only.
std::function<void()> SignalEndLast(std::function<void()> work, std::function<void()> signal_end);

}  // namespace qel
