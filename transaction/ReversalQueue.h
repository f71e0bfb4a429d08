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

}  // namespace qel
