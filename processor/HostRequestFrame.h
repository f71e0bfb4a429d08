#pragma once

#include <cstdint>
#include <string>

#include "foundation/ParamSet.h"
#include "transaction/Request.h"

// The frame every host request shares and the dispatch by tran code. A host request is
// one line of FS-separated ASCII fields that starts with three header fields: "*02" and
// the store id twice, the acquirer BIN and the merchant id, and "D1C" (which the
// builder continues with the processing code). Runs on the host dispatch thread on its
// private copy of a request; reads the merchant settings only through a copy.
namespace qel {

// The builder family that answers a tran code.
enum class HostRequestFamily {
  kNone,  // no builder: the request cannot be sent
  kCredit,
  kDebit,
  kBatch,
  kEbt,
  kReversal,
  kEmvParamDownload,  // answered locally, no host message
  kEmv,
};
HostRequestFamily HostRequestFamilyOf(int tran_code);

// Writes the host request text and HostResponseKind of request by its tran code, with
// the current merchant settings. False, with text and kind untouched, for a tran code
// that has no builder.
[[nodiscard]] bool BuildHostRequest(CRequest& request);
[[nodiscard]] bool BuildHostRequest(CRequest& request, const CParamSet& params);

// "*02" + "%06d%06d" of store_id + FS + the last six characters of "000000" + acquirer_bin,
// merchant_field + FS + "D1C".
std::string HostRequestHeader(std::int32_t store_id, const std::string& acquirer_bin,
                              const std::string& merchant_field);

// Replaces the request's host request text by the header for its store id and merchant id.
void WriteHostRequestHeader(CRequest& request, const CParamSet& params);

}  // namespace qel
