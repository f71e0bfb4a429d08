// The host thread's pass over its snapshot of the store: abort requests, then the
// dispatch of each new request to a worker thread of its own.
#include <ctime>
#include <iterator>
#include <thread>
#include <utility>

#include "hostlink/HostInterface.h"
#include "hostlink/HostInterfaceState.h"
#include "platform/ThreadStart.h"
#include "processor/HostReplyParser.h"
#include "processor/HostRequestFrame.h"
#include "transaction/ReversalQueue.h"
#include "transaction/StatusCodes.h"

namespace qel {
namespace {

void Reject(CRequest& request, int status) {
  request.m_RequestState = RequestState::kRejected;
  request.m_StatusCode = status;
  (void)g_transactionStore.ReplaceById(request.m_StoreId, request);  // gone: its client left
}

bool StartWorkerThread(const HostLinkLimits& limits, std::function<void()> body) {
  if (limits.start_worker) return limits.start_worker(std::move(body));
  std::thread thread;
  if (!StartThread(thread, std::move(body))) return false;
  thread.detach();  // it ends on its own; its end signal counts it out
  return true;
}

}  // namespace

void CHostInterface::ApplyCancels(CRequestList& snapshot) {
  for (auto abort = snapshot.rbegin(); abort != snapshot.rend(); ++abort) {
    // An abort request acts once, on what its client sent before it.
    if (abort->m_RequestMode != RequestMode::kAbort || abort->m_RequestState != RequestState::kQueued)
      continue;
    for (auto entry = std::next(abort); entry != snapshot.rend(); ++entry) {
      if (entry->m_RequestMode == RequestMode::kAbort ||
          entry->m_RequestState == RequestState::kCancelledByAbort) {
        continue;
      }
      // A timeout reversal the server queued for this client is never the client's to cancel.
      if (entry->m_TranCodeNumber == TranCodeNumber::kTimeoutReversal) continue;
      if (entry->GetClientAddress() == abort->GetClientAddress() &&
          entry->m_RequestState == RequestState::kQueued) {
        entry->m_RequestState = RequestState::kCancelledByAbort;
        (void)g_transactionStore.ReplaceById(entry->m_StoreId, *entry);  // gone: its client left
      }
    }
    abort->m_RequestState = RequestState::kFinished;
    (void)g_transactionStore.ReplaceById(abort->m_StoreId, *abort);  // gone: its client left
  }
}

void CHostInterface::DispatchNewRequests(const std::shared_ptr<Shared>& shared, CRequestList& snapshot) {
  for (CRequest& entry : snapshot) {
    if (entry.m_RequestState != RequestState::kQueued || entry.m_RequestMode != RequestMode::kEncrypted)
      continue;
    // A request without a builder (a reversal of a tran code without a reversal form)
    // goes out with the empty host request text it has.
    (void)BuildHostRequest(entry);
    const int number = shared->sequences.Allocate();
    if (number == 0) {
      Reject(entry, StatusCode::kShuttingDown);
      continue;
    }
    if (!shared->workers.TryEnter()) {
      // Every worker busy: this request and the ones after it wait, Queued, for a later pass.
      (void)shared->sequences.Release(number);  // drawn just above
      return;
    }
    // Gives back what this dispatch holds: the worker's end signal, or the dispatch's own
    // when no worker runs. The number may be out of use already, after a stop gave up waiting.
    const auto count_out = [shared, number] {
      (void)shared->sequences.Release(number);
      shared->workers.Leave();
    };
    entry.m_RequestState = RequestState::kInProcess;
    entry.m_DispatchTime = std::time(nullptr);
    if (!g_transactionStore.ReplaceByIdIfState(entry.m_StoreId, RequestState::kQueued, entry)) {
      // Gone (its client left) or answered meanwhile (its client was told of a stop): not sent.
      count_out();
      continue;
    }
    auto work = [item = std::make_shared<WorkItem>(WorkItem{entry, shared})]() mutable {
      RequestWorker(std::move(item));
    };
    if (!StartWorkerThread(shared->limits, SignalEndLast(std::move(work), count_out))) {
      count_out();
      Reject(entry, StatusCode::kAuthThreadFailed);
    }
  }
}

void CHostInterface::RequestWorker(std::shared_ptr<WorkItem> item) {
  CRequest request = std::move(item->request);
  const std::shared_ptr<Shared> shared = std::move(item->shared);
  item.reset();
  int stored_state = RequestState::kInProcess;
  (void)ProcessRequest(request, shared->limits, stored_state);  // the outcome is in the request's state
  // The dial-backup thread may have written its outcome after the worker's last look:
  // that newer state is never overwritten, it is finished instead.
  while (!g_transactionStore.ReplaceByIdIfState(request.m_StoreId, stored_state, request)) {
    if (TakeDialOutcome(request, stored_state)) continue;
    // The entry is gone (its client left) or was answered without this outcome (a stop):
    // an approval nobody will deliver is reversed, never dropped.
    if (IsApprovedAnswer(request)) QueueUndeliveredApproval(request);
    break;
  }
}

}  // namespace qel
