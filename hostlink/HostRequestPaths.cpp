// The way of one request to the processor host, run by its worker thread: over TLS, or
// handed to the dial-backup thread through the store, by the transport method.
#include <string>
#include <utility>

#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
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

}  // namespace

bool CHostInterface::ProcessRequest(CRequest& request, const HostLinkLimits& limits) {
  if (request.m_TranCodeNumber == TranCodeNumber::kEmvParamDownload) {
    request.m_RequestState = RequestState::kAnsweredIp;  // answered from the built-in tables
    return true;
  }
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  const long long method = ParamNumber(params, ParamIndex::kTransportMethod);
  const bool dial_allowed = method == kIpWithDialBackup || method == kDialOnly;
  if (dial_allowed && (g_dialLineEvent.IsSet() || method == kDialOnly)) return SendOverDial(request);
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
  return SendOverDial(request);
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

bool CHostInterface::SendOverDial(CRequest& request) {
  request.m_RequestState = RequestState::kDialPending;
  if (g_dialLineEvent.IsSet()) request.m_DialRetry = 1;
  (void)g_transactionStore.ReplaceById(request.m_StoreId, request);  // gone: its client left
  PostTrafficMessage(WM_APP_DIAL_REQUEST_SENT);
  Log(GetLogger(), "Sending Request Dial");
  for (;;) {
    if (g_hostShutdownEvent.Wait(kDialPollInterval)) {
      PostTrafficMessage(WM_APP_DIAL_RESPONSE);
      return true;  // left as it was last read
    }
    // The dial-backup thread writes its outcome into the store; an entry gone keeps the copy.
    (void)g_transactionStore.FindById(request.m_StoreId, request);
    const int state = request.m_RequestState;
    if (state == RequestState::kDialAnswered) {
      request.m_RequestState = RequestState::kAnsweredDial;
      PostTrafficMessage(WM_APP_DIAL_RESPONSE);
      return true;
    }
    if (state != RequestState::kDialFailed && state != RequestState::kDialSentNoReply) continue;
    const bool retry = request.m_DialRetry != 0;
    request.m_DialRetry = 0;
    if (state == RequestState::kDialSentNoReply && IsReversedWhenUnanswered(request.m_TranCodeNumber)) {
      QueueReversal(request, SharedConstants::ReversalReasons::kSentNoReply);
      LogHostFailure("RESPONSE (reverse handler)from VURERODORARUREV INTERFACE", request);
    }
    if (!retry) {
      request.m_RequestState =
          state == RequestState::kDialSentNoReply ? RequestState::kSentNoReply : RequestState::kFailed;
      PostTrafficMessage(WM_APP_DIAL_RESPONSE);
      return true;
    }
    if (g_hostShutdownEvent.Wait(kDialRetryPause)) {
      PostTrafficMessage(WM_APP_DIAL_RESPONSE);
      return true;
    }
    request.m_RequestState = RequestState::kDialPending;
    ClearDialResult(request.m_Reply);
    (void)g_transactionStore.ReplaceById(request.m_StoreId, request);  // gone: its client left
    PostTrafficMessage(WM_APP_DIAL_REQUEST_SENT);
    Log(GetLogger(), "Sending Request Dial (retry)");
  }
}

}  // namespace qel
