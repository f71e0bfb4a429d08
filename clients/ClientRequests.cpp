// The request phase of a client connection: the request loop, the handling of one
// request, and the polling, purging and draining of the client's store entries.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "clients/ClientConnection.h"
#include "clients/RequestBuffer.h"
#include "clients/RequestLogMask.h"
#include "clients/TcpServer.h"
#include "foundation/Logger.h"
#include "processor/HostReplyParser.h"
#include "transaction/ReversalQueue.h"
#include "transaction/StatusCodes.h"

namespace qel {
namespace {

using Seconds = std::chrono::seconds;

constexpr auto kPollInterval = std::chrono::seconds(1);
constexpr auto kReceiveErrorPause = std::chrono::milliseconds(1);
constexpr auto kDrainStep = std::chrono::milliseconds(100);
constexpr int kReceiveTimeoutSeconds = 1;

// The deadline clock: whole seconds of a clock that never goes back.
Seconds NowSeconds() {
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::string QueuedText(int queued) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), ServerMessages::kQueuedFormat, ServerMessages::kQueuedNumber,
                queued);
  return text.data();
}

// Requests that go to g_transactionStore: accepted ones (and aborts) that the server does
// not answer itself.
bool IsStoredRequest(const CRequest& request) {
  if (request.m_RequestMode != RequestMode::kEncrypted && request.m_RequestMode != RequestMode::kAbort) {
    return false;
  }
  switch (request.m_TranCodeNumber) {
    case TranCodeNumber::kServerVersion:
    case TranCodeNumber::kGetSorvaneParms:
    case TranCodeNumber::kEmvOfflineDeclinedSale:
      return false;
    default:
      return true;
  }
}

}  // namespace

void CClientConnection::RunRequestLoop() {
  Seconds idle_deadline = NowSeconds() + limits_.idle;
  CRequestBuffer requests;
  const auto handle = [&](std::string_view bytes) {
    for (const std::string& text : requests.Take(bytes)) {
      // A read may hold a thousand requests: a shut-down, or a client that takes no
      // answers, is noticed before the next one.
      if (IsServerShuttingDown() || undeliverable_) break;
      HandleRequest(text);
      idle_deadline = NowSeconds() + limits_.idle;
    }
  };
  handle(pending_input_);  // the first request may have come with the login reply
  pending_input_.clear();
  auto last_poll = std::chrono::steady_clock::now();
  std::array<char, kReadSize> buffer;
  bool client_gone = false;
  for (;;) {
    const int received = undeliverable_ ? 0 : Receive(buffer.data(), buffer.size(), kReceiveTimeoutSeconds);
    if (received > 0) {
      handle(std::string_view(buffer.data(), static_cast<std::size_t>(received)));
    } else if (received < 0) {
      std::this_thread::sleep_for(kReceiveErrorPause);
    }
    // A client that closed its connection (even normally) takes no answers, though a send
    // into it may still succeed at the socket: nothing more is sent, so no approval counts
    // as delivered.
    if (!undeliverable_ && !IsConnected()) undeliverable_ = true;
    // A client that never pauses for a second still gets its answers; at a shut-down the
    // answers the host link settled are delivered before the connection ends.
    if (!undeliverable_ && (received <= 0 || IsServerShuttingDown() ||
                            std::chrono::steady_clock::now() - last_poll >= kPollInterval)) {
      PollPendingTransactions();
      PurgeDeliveredTransactions();
      last_poll = std::chrono::steady_clock::now();
    }
    if (undeliverable_) {
      if (IsConnected()) {  // still there, but it took no answers within the send time-out
        Log(GetLogger(), "Answers to %s could not be sent within %lld ms - closing the connection",
            peer_text_.c_str(), static_cast<long long>(limits_.send_timeout.count()));
      }
      ShutDown();
      client_gone = true;
      break;
    }
    if (received <= 0 && idle_deadline < NowSeconds()) break;
    if (IsServerShuttingDown()) {
      // Every request gets its answer before the client hears that the server goes off line.
      SettleAllAtStop();
      PurgeDeliveredTransactions();
      SendAndLog(BuildServerMessage(ServerMessages::kGoingOffline));
      return;
    }
  }
  // A departed client's answers are still polled (and approvals it missed reversed),
  // but its connection no longer takes a place a new client could use.
  if (client_gone) ReleaseServerPlace();
  DrainPendingTransactions();
}

void CClientConnection::HandleRequest(const std::string& text) {
  CRequest request;
  request.UseSessionKeyCache(&session_keys_);
  request.SetRequest(text);
  request.m_ClientAddress = peer_text_;
  Log(GetLogger(), "%s[%s] from %s", request.m_RequestMarker.c_str(),
      MaskRequestForLog(request.GetRequestText()).c_str(), request.GetClientAddress().c_str());
  if (IsStoredRequest(request) && pending_ids_.size() >= limits_.max_pending) {
    // The client has as many requests waiting as a lane can use: refused, not stored.
    request.m_StatusCode = StatusCode::kAuthThreadFailed;
    request.m_RequestMode = RequestMode::kClear;
    SendAndLog(request.BuildErrorResponse());
    return;
  }
  switch (request.m_RequestMode) {
    case RequestMode::kEncrypted:
      SendAndLog(BuildServerMessage(0, "S", QueuedText(g_transactionStore.Count()), request.m_UserTraceData));
      request.m_RequestState = RequestState::kQueued;
      break;
    case RequestMode::kAbort:
      request.m_RequestState = RequestState::kQueued;
      break;
    default:  // refused at intake
      SendAndLog(request.BuildErrorResponse());
      return;
  }
  switch (request.m_TranCodeNumber) {
    case TranCodeNumber::kServerVersion:
      SendAndLog(BuildServerVersionReply(request));
      return;
    case TranCodeNumber::kGetSorvaneParms:
      SendAndLog(BuildGetParamsReply(request));
      return;
    case TranCodeNumber::kEmvOfflineDeclinedSale:
      SendAndLog(BuildOfflineDeclineReply(request));
      return;
    default:
      g_transactionStore.AddTail(request);
      pending_ids_.push_back(request.m_StoreId);
  }
}

void CClientConnection::PollPendingTransactions() {
  if (pending_ids_.empty()) return;
  g_transactionStore.CopyByIds(pending_ids_, pending_copies_);
  for (CRequest& copy : pending_copies_) {
    if (!AnswerSettledRequest(copy)) continue;
    copy.m_RequestState = RequestState::kFinished;
    (void)g_transactionStore.ReplaceById(copy.m_StoreId, copy);  // an entry gone meanwhile needs no mark
  }
}

bool CClientConnection::AnswerSettledRequest(CRequest& copy) {
  copy.UseSessionKeyCache(&session_keys_);
  const auto send_error = [&](int status) {
    copy.m_StatusCode = status;
    copy.m_RequestMode = RequestMode::kClear;
    SendAndLog(copy.BuildErrorResponse());
  };
  switch (copy.m_RequestState) {
    case RequestState::kSentNoReply:
      send_error(StatusCode::kTimeoutOnResponse);
      return true;
    case RequestState::kFailed:
      send_error(StatusCode::kHostError);
      return true;
    case RequestState::kRejected:
      send_error(copy.m_StatusCode);
      return true;
    case RequestState::kCancelledByAbort:
      send_error(StatusCode::kUserAbort);
      return true;
    case RequestState::kAnsweredIp:
    case RequestState::kAnsweredDial: {
      ParseHostResponse(copy);
      // An approval that could not be encrypted goes out as the clear 4020 refusal (mode 2):
      // the client never learns of it, and a retry would charge twice.
      const bool approval_refused = copy.m_RequestMode == RequestMode::kClear;
      const std::string answer = copy.GetResponse();
      const int sent = SendAndLog(answer);
      // Half an answer is no answer: the client cannot read the approval either.
      const bool delivered = sent >= 0 && static_cast<std::size_t>(sent) == answer.size();
      if ((!delivered || approval_refused) && copy.m_Reply.m_Approved) QueueUndeliveredApproval(copy);
      return true;
    }
    default:  // still on its way
      return false;
  }
}

void CClientConnection::PurgeDeliveredTransactions() {
  if (pending_ids_.empty()) return;
  g_transactionStore.CopyByIds(pending_ids_, pending_copies_);
  for (const CRequest& copy : pending_copies_) {
    if (copy.m_RequestState != RequestState::kFinished) continue;
    (void)g_transactionStore.RemoveById(copy.m_StoreId);  // already gone is as good
    if (const auto it = std::find(pending_ids_.begin(), pending_ids_.end(), copy.m_StoreId);
        it != pending_ids_.end()) {
      pending_ids_.erase(it);
    }
  }
}

bool CClientConnection::DrainPendingTransactions() {
  if (pending_ids_.empty()) return true;
  const Seconds deadline = NowSeconds() + limits_.drain;
  while (deadline > NowSeconds()) {
    // The store tells nobody about changes: look again after the step, or at once when
    // the server starts to shut down.
    if (GetServer() == nullptr) {
      std::this_thread::sleep_for(kDrainStep);
    } else {
      (void)GetServer()->WaitForShuttingDown(kDrainStep);  // the check below sees the flag
    }
    PollPendingTransactions();
    PurgeDeliveredTransactions();
    if (pending_ids_.empty() || IsServerShuttingDown()) return true;
  }
  // Each entry leaves the store in one step with what it holds at that moment: an answer
  // settled since the last poll still goes its way (an approval that cannot be sent is
  // reversed); one the host link settles later finds its entry gone and is reversed there.
  for (const int id : pending_ids_) {
    CRequest left;
    if (g_transactionStore.TakeById(id, left)) (void)AnswerSettledRequest(left);  // removed either way
  }
  pending_ids_.clear();
  return true;
}

void CClientConnection::SettleAllAtStop() {
  if (pending_ids_.empty()) return;
  g_transactionStore.CopyByIds(pending_ids_, pending_copies_);
  for (CRequest& copy : pending_copies_) {
    const int state = copy.m_RequestState;
    if (state == RequestState::kFinished) continue;
    const bool abort = copy.m_RequestMode == RequestMode::kAbort;  // never answered
    if (!abort && !AnswerSettledRequest(copy)) {  // the stopped host link left it unsettled
      if (state == RequestState::kQueued) {
        copy.m_RequestState = RequestState::kRejected;  // it never left
        copy.m_StatusCode = StatusCode::kShuttingDown;
      } else {
        copy.m_RequestState = RequestState::kSentNoReply;  // it left, and no answer came in time
      }
      (void)AnswerSettledRequest(copy);  // true for both states
    }
    copy.m_RequestState = RequestState::kFinished;
    // Only over the state answered: a host worker's answer written meanwhile stays, to be
    // reversed or named in the log.
    (void)g_transactionStore.ReplaceByIdIfState(copy.m_StoreId, state, copy);
  }
}

}  // namespace qel
