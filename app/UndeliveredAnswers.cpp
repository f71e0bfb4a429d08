#include "app/UndeliveredAnswers.h"

#include "foundation/Logger.h"
#include "processor/HostReplyParser.h"
#include "transaction/TransactionStore.h"

namespace qel {

void LogUndeliveredAnswers() {
  CRequestList entries;
  g_transactionStore.CopyAll(entries);
  for (CRequest& entry : entries) {
    if (entry.m_RequestState != RequestState::kAnsweredIp &&
        entry.m_RequestState != RequestState::kAnsweredDial) {
      continue;
    }
    // A parameter download carries no approval (and parsing it would write its report).
    if (entry.m_HostResponseKind == HostResponseKind::kEmvParamDownload) continue;
    ParseHostResponse(entry);  // the private copy learns whether the host approved
    if (!entry.m_Reply.m_Approved) continue;
    Log(GetLogger(), "Approved answer not delivered: store id %d, client %s, TranCode %s", entry.m_StoreId,
        entry.m_ClientAddress.c_str(), entry.m_TranCodeName.c_str());
  }
}

}  // namespace qel
