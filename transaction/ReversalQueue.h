#pragma once

#include <string>

#include "transaction/Request.h"

namespace qel {

// Turns a copy of a sale that was sent without an answer (or whose approval never reached
// its client) into a timeout reversal and appends it to g_reversalStore: tran code 25,
// "TimeoutReversal", Queued, mode 0, the reply block cleared, the attempt count raised; the
// first reversal of a transaction remembers its tran code as the original one. The caller's
// record is not changed; the reason goes to the log only. Callable from any thread.
void QueueReversal(CRequest request, const std::string& reason);

// Logs "Approved answer not delivered: ..." for an approved host answer that never reached
// its client, naming the entry (store id, client, tran code) and the sale (SaleNamesText).
// Callable from any thread.
void LogUndeliveredApproval(const CRequest& request);
// An approved answer that did not reach its client, whatever the reason (its send failed,
// its client had closed, its entry was gone): logged as LogUndeliveredApproval does and
// queued for a timeout reversal with reason "4013". Callable from any thread.
void QueueUndeliveredApproval(const CRequest& request);

}  // namespace qel
