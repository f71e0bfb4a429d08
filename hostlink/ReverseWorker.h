#pragma once

#include <chrono>
#include <memory>

#include "platform/BoundedThread.h"

namespace qel {

// The reversal worker: a thread that, every 150 ms, moves the timeout reversals waiting in
// g_reversalStore to the head of g_transactionStore (so the host dispatcher sends them
// before anything else), finishes those the host link has settled (a failed one is queued
// again while it has had fewer than three attempts), and removes them. Outcomes go to the
// log only, never to a client; a reversal given up after its third attempt is logged
// with its store id. Start and Stop belong to the
// thread that starts and stops the interfaces; the worker thread reaches the rest of the
// program only through the two stores (one at a time) and the logger, and shares its state
// with this object only through shared ownership.
class CReverseWorker {
 public:
  static constexpr std::chrono::milliseconds kPassInterval{150};
  static constexpr int kMaxAttempts = 3;

  // thread_wait: how long a start waits for the thread to run, and a stop for it to end.
  explicit CReverseWorker(std::chrono::milliseconds thread_wait = std::chrono::milliseconds(10000));
  CReverseWorker(const CReverseWorker&) = delete;
  CReverseWorker& operator=(const CReverseWorker&) = delete;
  // Stops the worker (Stop).
  ~CReverseWorker();

  // True once the worker thread runs; false (after a message) when it could not start.
  [[nodiscard]] bool Start();
  // Ends the worker thread; safe when it never started. Always true.
  bool Stop();

  // Logs, with its store id, every timeout reversal not completed: still waiting in
  // g_reversalStore or unfinished in g_transactionStore. For the end of a shut-down, once
  // every interface has stopped and nothing will complete them (nothing is persisted).
  static void LogUnfinishedReversals();

 private:
  struct State;

  static void Run(State& state);
  static void TakeQueuedReversals(State& state);
  static void HandleReversalResults(State& state);
  static void PurgeFinished(State& state);

  const std::chrono::milliseconds thread_wait_;
  std::shared_ptr<State> state_;  // of the current or last run
  BoundedThread thread_;
};

}  // namespace qel
