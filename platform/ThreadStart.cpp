/*
 * Waits on the start handshake's two events, starts threads without letting a refused start throw,
 * and wraps thread bodies so that the end signal comes last.
 */
#include "platform/ThreadStart.h"

#include <array>
#include <system_error>
#include <utility>

#include "platform/ThreadCryptoState.h"

namespace qel {

ThreadStartHandshake::Outcome ThreadStartHandshake::Wait(std::chrono::milliseconds timeout) {
  std::array<Event*, 2> events{&started_, &failed_};
  // WaitAny answers with the index of a set event, so the order in events maps 0 to started and 1
  // to failed; any other answer is taken as a timeout.
  switch (Event::WaitAny(events, timeout)) {
    case 0:
      return Outcome::kStarted;
    case 1:
      return Outcome::kFailed;
    default:
      return Outcome::kTimedOut;
  }
}

bool StartThread(std::thread& thread, std::function<void()> body) {
  try {
    // A refused start throws std::system_error before the assignment, so thread keeps its former
    // value.
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

std::function<void()> SignalEndLast(std::function<void()> work, std::function<void()> signal_end) {
  return [work = std::move(work), signal_end = std::move(signal_end)]() mutable {
    {
      // Moving work out and destroying it at the end of this block frees its captures before the
      // crypto state is freed and the end is signalled.
      const std::function<void()> run = std::exchange(work, nullptr);
      run();
    }  // its captures are gone from here on
    ReleaseThreadCryptoState();
    signal_end();
  };
}

}  // namespace qel
