#pragma once

namespace qel {

// Logs every approved host answer still waiting in g_transactionStore for a connection
// that is gone (LogUndeliveredApproval: its store id, client and the sale's names): an
// answer settled by the host link and never sent. For the end of a shut-down, once every
// interface has stopped; the store is in memory only and is emptied at the next start.
void LogUndeliveredAnswers();

}  // namespace qel
