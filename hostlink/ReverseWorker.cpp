/*
 * Runs the timeout-reversal worker. Each pass of Run moves queued reversals from g_reversalStore
 * to the head of g_transactionStore and tracks their ids. It then examines copies of the tracked
 * entries: failed ones are requeued or given up, answered ones are parsed, and all of these are
 * marked finished and written back. Last, it removes finished entries and their ids. Start creates
 * a fresh State shared with the thread by shared_ptr, so a thread that outlives Stop keeps its own
 * State. LogUnfinishedReversals is static and touches no State.
 */
#include "hostlink/ReverseWorker.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/AppModes.h"
#include "foundation/Logger.h"
#include "foundation/MessageBoxes.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "hostlink/WaitWithMessagePump.h"
#include "platform/Event.h"
#include "processor/HostReplyParser.h"
#include "transaction/ReversalQueue.h"
#include "transaction/SaleNames.h"
#include "transaction/TransactionStore.h"

namespace qel {

// One run of the worker thread. The events are shared with Start and Stop; the lists
// belong to the worker thread alone.
struct CReverseWorker::State {
  // Manual reset: it stays set after Start's wait until Stop resets it.
  Event started{Event::ResetMode::kManual};
  Event failed{Event::ResetMode::kAuto};  // nothing sets it; Start waits on it all the same
  Event stop{Event::ResetMode::kAuto};
  CRequestList working;          // copies of the tracked reversals, refilled every pass
  std::vector<int> tracked_ids;  // ids in g_transactionStore of the reversals moved there
};

namespace {

constexpr char kThreadStartFailed[] =
    "The ReverseWorker thread could NOT be started.\r\nThis error is FATAL!";

// The start position is size - 4, so "1234567890" yields the text from index 6, "7890".
std::string LastFour(const std::string& account) {
  return SafeMidFrom(account, static_cast<int>(account.size()) - 4);
}

// The host link's answer to a failed reversal, finished and logged as a line of its own.
void FinishFailedReversal(CRequest& reversal) {
  const std::string response = reversal.BuildErrorResponse();
  Log(GetLogger(), "%s", response.c_str());
}

}  // namespace

CReverseWorker::CReverseWorker(std::chrono::milliseconds thread_wait) : thread_wait_(thread_wait) {}

CReverseWorker::~CReverseWorker() { Stop(); }

bool CReverseWorker::Start() {
  // A second Start first stops the running thread, so at most one worker runs per object.
  if (thread_.IsAttached()) Stop();
  state_ = std::make_shared<State>();  // every event clear, nothing tracked
  // The lambda captures a copy of the shared_ptr, keeping this run's State alive as long as the
  // thread runs.
  if (!thread_.Start([state = state_] { Run(*state); })) {
    ShowMessage(kThreadStartFailed, true, IsServiceMode());
    return false;
  }
  // The result is the index of the event that was set: 1 (started) means success, while 0 (failed)
  // or 2 (stop) falls through to Stop.
  Event* const events[] = {&state_->failed, &state_->started, &state_->stop};
  const int result = WaitWithMessagePump(events, thread_wait_);
  if (result == 1) return true;
  if (result == kWaitTimedOut) {
    Log(GetLogger(), "The ReverseWorker thread did not start within %d ms.",
        static_cast<int>(thread_wait_.count()));
  }
  // Stop sets the stop event, so a thread that starts late ends at its first wait.
  Stop();
  return false;
}

bool CReverseWorker::Stop() {
  if (!state_) return true;
  state_->stop.Set();
  // A join that times out is only logged. The thread keeps running on its own State, and Stop
  // still reports true.
  if (thread_.IsAttached() && !thread_.JoinWithin(thread_wait_)) {
    Log(GetLogger(), "The ReverseWorker thread did not end within %d ms.",
        static_cast<int>(thread_wait_.count()));
  }
  state_->started.Reset();
  return true;
}

void CReverseWorker::Run(State& state) {
  // started is set before the first pass, so Start may return while that pass is still running.
  state.started.Set();
  for (;;) {
    TakeQueuedReversals(state);
    HandleReversalResults(state);
    PurgeFinished(state);
    // Wait returns true when stop was set. A pass in progress always completes, and a stop is seen
    // at most kPassInterval after a pass ends.
    if (state.stop.Wait(kPassInterval)) return;
  }
}

void CReverseWorker::TakeQueuedReversals(State& state) {
  CRequestList queued;
  g_reversalStore.CopyAll(queued);
  // The same m_StoreId is used to remove the entry from the reversal store and to track it in the
  // transaction store.
  for (CRequest& reversal : queued) {
    (void)g_reversalStore.RemoveById(reversal.m_StoreId);  // only this thread removes from it
    g_transactionStore.AddHead(reversal);
    state.tracked_ids.push_back(reversal.m_StoreId);
  }
}

void CReverseWorker::HandleReversalResults(State& state) {
  if (state.tracked_ids.empty()) return;
  g_transactionStore.CopyByIds(state.tracked_ids, state.working);
  for (CRequest& reversal : state.working) {
    switch (reversal.m_RequestState) {
      case RequestState::kSentNoReply:
      case RequestState::kFailed:
      case RequestState::kRejected:
        // An attempt count of 1 or 2 queues another reversal; at 3 (kMaxAttempts) the failure is
        // only logged. Either way this entry is finished below.
        if (reversal.m_ReversalAttemptCount < kMaxAttempts) {
          QueueReversal(reversal, SharedConstants::ReversalReasons::kPreviousReversalFailed);
        } else {
          Log(GetLogger(),
              "Reversal (Attempt# %d) FAILED for this Transaction Acct:XXX...%s PurchAmt:%s (store id %d) "
              "-- no further attempt -- sale %s",
              static_cast<int>(reversal.m_ReversalAttemptCount), LastFour(reversal.m_AcctNo).c_str(),
              reversal.m_Purchase.c_str(), static_cast<int>(reversal.m_StoreId),
              SaleNamesText(reversal).c_str());
        }
        // Only no-reply and failed reversals get a status code and kClear here. A rejected
        // reversal keeps the status the host gave it.
        if (reversal.m_RequestState == RequestState::kSentNoReply) {
          reversal.m_StatusCode = StatusCode::kTimeoutOnResponse;
          reversal.m_RequestMode = RequestMode::kClear;
        } else if (reversal.m_RequestState == RequestState::kFailed) {
          reversal.m_StatusCode = StatusCode::kHostError;
          reversal.m_RequestMode = RequestMode::kClear;
        }
        FinishFailedReversal(reversal);
        break;
      case RequestState::kAnsweredIp:
      case RequestState::kAnsweredDial:
        ParseHostResponse(reversal);  // an answered reversal is never retried
        break;
      // continue skips the finishing step below, so the entry stays unfinished and tracked and is
      // looked at again next pass.
      default:  // still on its way
        continue;
    }
    // The copy is marked finished and written back, and PurgeFinished removes it in the same pass.
    reversal.m_RequestState = RequestState::kFinished;
    (void)g_transactionStore.ReplaceById(reversal.m_StoreId, reversal);  // gone: nothing to finish
  }
}

void CReverseWorker::PurgeFinished(State& state) {
  if (state.tracked_ids.empty()) return;
  // A fresh copy is taken, so the purge goes by the store's current states, not by the list from
  // HandleReversalResults.
  g_transactionStore.CopyByIds(state.tracked_ids, state.working);
  for (const CRequest& reversal : state.working) {
    if (reversal.m_RequestState != RequestState::kFinished) continue;
    (void)g_transactionStore.RemoveById(reversal.m_StoreId);  // just copied: it is there
    // Only the first matching id is erased, keeping tracked_ids in step with one removal.
    if (const auto it = std::find(state.tracked_ids.begin(), state.tracked_ids.end(), reversal.m_StoreId);
        it != state.tracked_ids.end()) {
      state.tracked_ids.erase(it);
    }
  }
}

void CReverseWorker::LogUnfinishedReversals() {
  CRequestList left;
  g_reversalStore.CopyAll(left);
  CRequestList main_store;
  g_transactionStore.CopyAll(main_store);
  // Timeout reversals not yet finished in the transaction store are moved from the copy into left.
  // A reversal that left g_reversalStore between the two copies can appear in neither list.
  for (CRequest& entry : main_store) {
    if (entry.m_TranCodeNumber == TranCodeNumber::kTimeoutReversal &&
        entry.m_RequestState != RequestState::kFinished) {
      left.push_back(std::move(entry));
    }
  }
  for (const CRequest& reversal : left) {
    Log(GetLogger(),
        "Reversal (Attempt# %d) NOT completed for this Transaction Acct:XXX...%s PurchAmt:%s (store id %d) "
        "-- server stopped -- sale %s",
        static_cast<int>(reversal.m_ReversalAttemptCount), LastFour(reversal.m_AcctNo).c_str(),
        reversal.m_Purchase.c_str(), static_cast<int>(reversal.m_StoreId), SaleNamesText(reversal).c_str());
  }
}

}  // namespace qel
