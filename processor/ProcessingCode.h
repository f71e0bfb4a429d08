#pragma once

#include <string>

#include "foundation/ParamSet.h"
#include "transaction/Request.h"

// The six-character processing code that follows "D1C" in field 3 of a host request:
// transaction-type pair, account-type pair, duplicate-check character, final character.
// The pieces are offered separately because the reversal builders combine them with
// pairs taken from an earlier approval. Stateless; reads only what it is given.
namespace qel {

// The transaction-type pair of tran_code (which may be a reversal's original tran code):
// empty for a tran code without a fixed pair (25, 150, 161, 162 and unknown codes, whose
// pair comes from the original's AcqRefData).
std::string TransactionTypePair(const CRequest& request, int tran_code);

// The account-type pair: the Selection code for debit and EBT tran codes, "00" for the
// batch messages, otherwise the credit rule ("91" JCB, "40" with tax data, else "30").
std::string AccountTypePair(const CRequest& request);

// "5" when the host duplicate check is disabled, else "1" on a duplicate override, else
// "0"; always "0" for ZeroAuth, both Balance requests and the batch messages.
std::string DuplicateCheckChar(const CRequest& request, const CParamSet& params);

// The whole code of a forward (non-reversal) request: the three pieces above, then "1"
// for the batch messages and "0" otherwise.
std::string BuildProcessingCode(const CRequest& request, const CParamSet& params);

// The code of a message sent in reversal form: the two pairs of the original's processing
// code (token 5 of AcqRefData; a shorter token gives fewer characters), then "3" and "0".
std::string ReversalProcessingCode(const std::string& original_processing_code);

}  // namespace qel
