// The way of one request to the processor host, run by its worker thread: over TLS, or
// handed to the dial-backup thread through the store, by the transport method.
#include <chrono>
#include <string>
#include <utility>

#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "hostlink/DialBackupStatus.h"
#include "hostlink/HostEvents.h"
#include "hostlink/HostInterface.h"
#include "hostlink/HostSslSession.h"
#include "hostlink/TrafficMessages.h"
#include "processor/HostText.h"
#include "transaction/ReversalQueue.h"

namespace qel {
namespace {

constexpr long long kIpWithDialBackup = 1;
constexpr long long kDialOnly = 2;
// Why a request handed to the dial path ended without a dial-backup thread to send it.
constexpr char kDialUnavailableText[] = "Dial Backup Line Not Available.";

// The sales whose sending without an answer is reversed at the host.
bool IsReversedWhenUnanswered(int tran_code) {
  switch (tran_code) {
    case TranCodeNumber::kCreditSale:
    case TranCodeNumber::kDebitSale:
    case TranCodeNumber::kFoodstampSale:
    case TranCodeNumber::kCashSale:
    case TranCodeNumber::kFoodstampVoucher:
    case TranCodeNumber::kFsaSale:
      return true;
    default:
      return false;
  }
}

// "<source> ->[host error text] for <client peer text>".
void LogHostFailure(const char* source, const CRequest& request) {
  Log(GetLogger(), "%s ->[%s] for %s", source, request.m_Reply.m_HostErrorText.c_str(),
      request.GetClientAddress().c_str());
}

// What a dial attempt left in the reply, emptied for the retry; the message sent stays.
void ClearDialResult(CRequestReply& reply) {
  CRequestReply cleared;
  cleared.m_HostRequestText = std::move(reply.m_HostRequestText);
  cleared.m_EmvParameters = std::move(reply.m_EmvParameters);
  reply = std::move(cleared);
}

// Queues the timeout reversal of a sale the dial-backup thread sent without a reply.
void QueueUnansweredReversal(const CRequest& request) {
  if (!IsReversedWhenUnanswered(request.m_TranCodeNumber)) return;
  QueueReversal(request, SharedConstants::ReversalReasons::kSentNoReply);
  LogHostFailure("RESPONSE (reverse handler)from VURERODORARUREV INTERFACE", request);
}

// The final state of a dial outcome: answered 10, sent without reply 4, failed 5.
void SetFinalDialState(CRequest& request) {
  switch (request.m_RequestState) {
    case RequestState::kDialAnswered:
      request.m_RequestState = RequestState::kAnsweredDial;
      break;
    case RequestState::kDialSentNoReply:
      request.m_RequestState = RequestState::kSentNoReply;
      break;
    default:
      request.m_RequestState = RequestState::kFailed;
      break;
  }
  PostTrafficMessage(WM_APP_DIAL_RESPONSE);
}

// A dial outcome that is not tried again: its reversal when due, then its final state.
void FinishDialOutcome(CRequest& request) {
  if (request.m_RequestState != RequestState::kDialAnswered) request.m_DialRetry = 0;
  if (request.m_RequestState == RequestState::kDialSentNoReply) QueueUnansweredReversal(request);
  SetFinalDialState(request);
}

}  // namespace

bool CHostInterface::ProcessRequest(CRequest& request, const HostLinkLimits& limits, int& stored_state) {
  if (request.m_TranCodeNumber == TranCodeNumber::kEmvParamDownload) {
    request.m_RequestState = RequestState::kAnsweredIp;  // answered from the built-in tables
    return true;
  }
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  const long long method = ParamNumber(params, ParamIndex::kTransportMethod);
  const bool dial_allowed = method == kIpWithDialBackup || method == kDialOnly;
  if (dial_allowed && (g_dialLineEvent.IsSet() || method == kDialOnly))
    return SendOverDial(request, limits, stored_state);
  {
    CHostSslSession session;
    session.SetReplyTimeout(static_cast<int>(limits.reply_wait.count()));
    if (session.ConnectToHost(false)) {
      if (SendOverIp(request, session)) {
        PostTrafficMessage(WM_APP_IP_RESPONSE);
        request.m_RequestState = RequestState::kAnsweredIp;
        return true;
      }
      // A request that was connected is never sent again over the dial path.
      if (request.m_RequestState != RequestState::kSentNoReply)
        request.m_RequestState = RequestState::kFailed;
      request.m_Reply.m_HostErrorText = session.GetErrorText();
      LogHostFailure("RESPONSE from VURERODORARUREV INTERFACE(4)", request);
      return false;
    }
    if (method != kIpWithDialBackup) {
      request.m_RequestState = RequestState::kFailed;
      request.m_Reply.m_HostErrorText = session.GetErrorText();
      LogHostFailure("RESPONSE from VURERODORARUREV INTERFACE(3)", request);
      return false;
    }
  }
  return SendOverDial(request, limits, stored_state);
}

bool CHostInterface::SendOverIp(CRequest& request, CHostSslSession& session) {
  (void)session.BuildEnvelope(request);  // always true
  PostTrafficMessage(WM_APP_IP_REQUEST_SENT);
  Log(GetLogger(), "Sending Request IP");
  if (session.ExchangeWithHost()) {
    request.m_Reply.m_HostReplyText = session.GetReply().GetPayload();
    Log(GetLogger(), "RESPONSE from VURERODORARUREV ->[%s] for %s", "{Truncated}",
        request.GetClientAddress().c_str());
    request.m_RequestState = RequestState::kAnsweredIp;
    return true;
  }
  if (session.GetReply().IsRequestSent()) {
    request.m_RequestState = RequestState::kSentNoReply;
    if (IsReversedWhenUnanswered(request.m_TranCodeNumber)) {
      QueueReversal(request, SharedConstants::ReversalReasons::kSentNoReply);
    }
    request.m_Reply.m_HostErrorText = session.GetErrorText();
    LogHostFailure("RESPONSE from VURERODORARUREV INTERFACE(1)", request);
    return false;
  }
  request.m_RequestState = RequestState::kFailed;
  request.m_Reply.m_HostErrorText = session.GetErrorText();
  LogHostFailure("RESPONSE from VURERODORARUREV INTERFACE(2)", request);
  return false;
}

bool CHostInterface::SendOverDial(CRequest& request, const HostLinkLimits& limits, int& stored_state) {
  request.m_RequestState = RequestState::kDialPending;
  if (g_dialLineEvent.IsSet()) request.m_DialRetry = 1;
  (void)g_transactionStore.ReplaceById(request.m_StoreId, request);  // gone: its client left
  stored_state = RequestState::kDialPending;
  PostTrafficMessage(WM_APP_DIAL_REQUEST_SENT);
  Log(GetLogger(), "Sending Request Dial");
  bool unserved = false;  // no dial-backup thread ran at the last look
  std::chrono::steady_clock::time_point unserved_since;
  for (;;) {
    const bool stopping = g_hostShutdownEvent.Wait(kDialPollInterval);
    // The dial-backup thread writes its outcome into the store; an entry gone keeps the copy.
    CRequest current;
    if (g_transactionStore.FindById(request.m_StoreId, current)) {
      request = current;
      stored_state = current.m_RequestState;
    }
    const int state = request.m_RequestState;
    const bool dial_outcome = state == RequestState::kDialAnswered || state == RequestState::kDialFailed ||
                              state == RequestState::kDialSentNoReply;
    if (!dial_outcome) {
      if (stopping) {
        PostTrafficMessage(WM_APP_DIAL_RESPONSE);
        return true;  // left as it was last read
      }
      if (state != RequestState::kDialPending || IsDialBackupServing()) {
        unserved = false;
        continue;
      }
      // No dial-backup thread to take it (its start failed, or the transport method
      // changed while running): after a while the client gets an answer.
      const auto now = std::chrono::steady_clock::now();
      if (!unserved) unserved_since = now;
      unserved = true;
      if (now - unserved_since < limits.dial_unavailable) continue;
      request.m_RequestState = RequestState::kFailed;
      request.m_Reply.m_HostErrorText = kDialUnavailableText;
      LogHostFailure("RESPONSE from VURERODORARUREV INTERFACE(5)", request);
      PostTrafficMessage(WM_APP_DIAL_RESPONSE);
      return false;
    }
    const bool retry = request.m_DialRetry != 0 && state != RequestState::kDialAnswered;
    if (!retry || stopping) {
      FinishDialOutcome(request);
      return true;
    }
    request.m_DialRetry = 0;
    if (state == RequestState::kDialSentNoReply) QueueUnansweredReversal(request);  // also when retried
    if (g_hostShutdownEvent.Wait(kDialRetryPause)) {
      SetFinalDialState(request);  // its reversal is queued already
      return true;
    }
    request.m_RequestState = RequestState::kDialPending;
    ClearDialResult(request.m_Reply);
    (void)g_transactionStore.ReplaceById(request.m_StoreId, request);  // gone: its client left
    stored_state = RequestState::kDialPending;
    PostTrafficMessage(WM_APP_DIAL_REQUEST_SENT);
    Log(GetLogger(), "Sending Request Dial (retry)");
  }
}

bool CHostInterface::TakeDialOutcome(CRequest& request, int& stored_state) {
  CRequest current;
  if (!g_transactionStore.FindById(request.m_StoreId, current)) return false;
  const int state = current.m_RequestState;
  if (state != RequestState::kDialAnswered && state != RequestState::kDialFailed &&
      state != RequestState::kDialSentNoReply) {
    return false;
  }
  request = current;
  stored_state = state;
  FinishDialOutcome(request);
  return true;
}

}  // namespace qel
