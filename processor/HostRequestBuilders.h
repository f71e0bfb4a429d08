#pragma once

#include "foundation/ParamSet.h"
#include "transaction/Request.h"

// Entry points of the request builder families that BuildHostRequest dispatches to. Each
// writes the host request text of one family (header included) into the request, sets
// its HostResponseKind and returns whether it built a message. They run on the host
// dispatch thread, on that thread's private copy of the request.
namespace qel {

// Tran codes 1 to 11, 101, 150.
[[nodiscard]] bool BuildCreditRequest(CRequest& request, const CParamSet& params);
// Tran codes 12, 13.
[[nodiscard]] bool BuildDebitRequest(CRequest& request, const CParamSet& params);
// Tran codes 14, 15.
[[nodiscard]] bool BuildBatchRequest(CRequest& request, const CParamSet& params);
// Tran codes 16 to 22.
[[nodiscard]] bool BuildEbtRequest(CRequest& request, const CParamSet& params);
// Tran code 25; false, nothing written, for an original tran code without a reversal form.
[[nodiscard]] bool BuildReversalRequest(CRequest& request, const CParamSet& params);
// Tran codes 153 to 158, 161, 162.
[[nodiscard]] bool BuildEmvRequest(CRequest& request, const CParamSet& params);

}  // namespace qel
