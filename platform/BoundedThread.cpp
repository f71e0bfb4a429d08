/*
 * Runs a body on a new thread that sets a shared event once it is over. JoinWithin waits on that
 * event for a limited time, then joins the thread or detaches it and notes process-wide that a
 * thread was left running.
 */
#include "platform/BoundedThread.h"

#include <atomic>
#include <utility>

#include "platform/ThreadStart.h"

namespace qel {
namespace {

std::atomic<bool> thread_left_running{false};

}  // namespace

void NoteThreadLeftRunning() { thread_left_running = true; }
bool ThreadsLeftRunning() { return thread_left_running; }

BoundedThread::~BoundedThread() {
  if (thread_.joinable()) thread_.detach();
}

bool BoundedThread::Start(std::function<void()> body) {
  if (thread_.joinable()) return false;
  auto ended = std::make_shared<Event>(Event::ResetMode::kManual);
  // The event is shared with the thread, so it stays alive for a thread that was let go; ended_ is
  // set only once a thread exists.
  if (!StartThread(thread_, SignalEndLast(std::move(body), [ended] { ended->Set(); }))) return false;
  ended_ = std::move(ended);
  return true;
}

bool BoundedThread::JoinWithin(std::chrono::milliseconds timeout) {
  if (!thread_.joinable()) return true;
  if (ended_->Wait(timeout)) {
    thread_.join();  // the body has returned: only the thread's own exit is left
    return true;
  }
  thread_.detach();
  NoteThreadLeftRunning();
  return false;
}

}  // namespace qel
