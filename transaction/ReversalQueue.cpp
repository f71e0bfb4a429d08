/*
 * Turns a request into a timeout reversal and appends it to g_reversalStore. QueueReversal takes
 * the request by value, so the caller's record is not changed. On the first attempt it records the
 * original tran code and sale names. It then clears the host reply, retags the request, counts the
 * attempt, logs it and queues it. QueueUndeliveredApproval logs the undelivered approval and then
 * queues a reversal for it.
 */
#include "transaction/ReversalQueue.h"

#include <utility>

#include "foundation/Logger.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "transaction/SaleNames.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

constexpr char kTimeoutReversalName[] = "TimeoutReversal";

// Empties the host exchange and every result of it; the EMV parameter set is no result
// of the host exchange and stays.
void ClearReplyBlock(CRequestReply& reply) {
  // The parameter set is moved out, the reply is reset, and the set is moved back.
  CEmvParameterSet parameters = std::move(reply.m_EmvParameters);
  reply = CRequestReply();
  reply.m_EmvParameters = std::move(parameters);
}

}  // namespace

void QueueReversal(CRequest request, const std::string& reason) {
  // Only the first attempt records the original. A requeued reversal would otherwise record
  // kTimeoutReversal as its own original.
  if (request.m_ReversalAttemptCount == 0) {
    request.m_OriginalTranCode = request.m_TranCodeNumber;
    request.m_ReversedSale = SaleNamesText(request);  // before the reply and the store id change
  }
  ClearReplyBlock(request.m_Reply);
  request.m_TranCodeName = kTimeoutReversalName;
  request.m_TranCodeNumber = TranCodeNumber::kTimeoutReversal;
  request.m_RequestState = RequestState::kQueued;
  // Every queued reversal goes out in encrypted mode, whatever mode the request came in.
  request.m_RequestMode = RequestMode::kEncrypted;
  ++request.m_ReversalAttemptCount;
  const int account_length = static_cast<int>(request.m_AcctNo.size());
  Log(GetLogger(),
      "Adding Reversal (Attempt# %d) for this Transaction Acct:XXX...%s PurchAmt:%s -- because %s",
      static_cast<int>(request.m_ReversalAttemptCount),
      SafeMidFrom(request.m_AcctNo, account_length - 4).c_str(), request.m_Purchase.c_str(), reason.c_str());
  g_reversalStore.AddTail(request);
}

void LogUndeliveredApproval(const CRequest& request) {
  Log(GetLogger(), "Approved answer not delivered: store id %d, client %s, TranCode %s -- sale %s",
      static_cast<int>(request.m_StoreId), request.m_ClientAddress.c_str(), request.m_TranCodeName.c_str(),
      SaleNamesText(request).c_str());
}

void QueueUndeliveredApproval(const CRequest& request) {
  LogUndeliveredApproval(request);
  QueueReversal(request, SharedConstants::ReversalReasons::kResponseNotDelivered);
}

}  // namespace qel
