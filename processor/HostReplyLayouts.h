#pragma once

#include "processor/HostReplyParser.h"
#include "transaction/Request.h"

// The field layouts of the host replies, one reader per HostResponseKind family. Each
// reads the numbered fields into the request's reply block and decides the approval; a
// field the reply does not hold leaves its record field as it was. Stateless.
namespace qel {

// Kind 0: credit and EMV replies, including the five-token AcqRefData.
void ReadCreditReply(CRequest& request, const HostReplyFields& fields);
// Kinds 1 and 3: debit and EBT replies.
void ReadDebitEbtReply(CRequest& request, const HostReplyFields& fields);
// Kind 6: the reversal forms.
void ReadReversalReply(CRequest& request, const HostReplyFields& fields);
// Kinds 4 and 5: BatchSummary and BatchClose, into the admin reply.
void ReadBatchReply(CRequest& request, const HostReplyFields& fields);

}  // namespace qel
