/*
 * Copies the transaction store's entries and logs each approved answer among them through
 * LogUndeliveredApproval.
 */
#include "app/UndeliveredAnswers.h"

#include "processor/HostReplyParser.h"
#include "transaction/ReversalQueue.h"
#include "transaction/TransactionStore.h"

namespace qel {

void LogUndeliveredAnswers() {
  CRequestList entries;
  g_transactionStore.CopyAll(entries);
  for (const CRequest& entry : entries) {
    if (IsApprovedAnswer(entry)) LogUndeliveredApproval(entry);
  }
}

}  // namespace qel
