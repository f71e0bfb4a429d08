#pragma once

#include "foundation/ParamSet.h"
#include "transaction/Request.h"

// The reversal messages that cancel an earlier transaction at the host. Each writes its
// own header over whatever the request's host request text held, sets HostResponseKind
// to the reversal form and returns true; BuildReversalRequest (HostRequestBuilders.h)
// selects the timeout reversal of a credit or a debit and EBT original. Run on the host
// dispatch thread's private copy of a request.
namespace qel {

// EMVTimeoutReversal (162): the original's processing and POS data codes come from its
// AcqRefData.
[[nodiscard]] bool BuildEmvTimeoutReversal(CRequest& request, const CParamSet& params);

}  // namespace qel
