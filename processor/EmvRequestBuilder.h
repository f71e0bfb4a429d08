#pragma once

#include "foundation/ParamSet.h"
#include "transaction/Request.h"

// The two host requests that only EMV chip transactions have: the EMV sale, which sends
// the card's EMV data and reports the merchant's chip-to-stripe fallback state in its POS
// data code, and the chip override, sent in reversal form against an earlier approval.
// Both expect the header (ending in "D1C") in the request's host request text. The
// fallback state is kept per merchant id in g_keyValueList; all host requests are built on
// the one host dispatch thread, so no two fallback decisions interleave.
namespace qel {

// EMVSale (153): HostResponseKind 0; records the processing and POS data codes sent.
[[nodiscard]] bool BuildEmvSale(CRequest& request, const CParamSet& params);
// EMVChipOverrideSale (161): reason "4002", HostResponseKind 6.
[[nodiscard]] bool BuildEmvChipOverride(CRequest& request);

}  // namespace qel
