/*
 * Maps a tran code to its builder family, dispatches to that family's builder, and writes the
 * three header fields that start every host request. The overload without settings fetches the
 * merchant parameter set from the config store and forwards to the overload that takes params. The
 * header replaces any earlier request text, so a builder writes it before appending its own fields
 * after 'D1C'. A parameter download only sets HostResponseKind and writes no text.
 */
#include "processor/HostRequestFrame.h"

#include <cstdio>

#include "foundation/ConfigStore.h"
#include "foundation/ControlChars.h"
#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "processor/HostRequestBuilders.h"
#include "processor/HostText.h"

namespace qel {
namespace {

namespace Tran = TranCodeNumber;
namespace MessageCodes = SharedConstants::HostMessageCodes;

// This padding goes in front of the acquirer BIN before its last six characters are kept. BIN
// '1234' gives '001234', and a BIN longer than six characters keeps only its last six.
constexpr char kBinPadding[] = "000000";
constexpr std::size_t kBinWidth = 6;

bool IsBetween(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

HostRequestFamily HostRequestFamilyOf(int tran_code) {
  // Each range test accepts every code between its two named bounds, inclusive. A code that passes
  // none of the tests below falls through to kNone.
  if (IsBetween(tran_code, Tran::kCreditSale, Tran::kCreditZeroAuth) || tran_code == Tran::kFsaSale ||
      tran_code == Tran::kReverseFsaSale) {
    return HostRequestFamily::kCredit;
  }
  if (tran_code == Tran::kDebitSale || tran_code == Tran::kDebitReturn) return HostRequestFamily::kDebit;
  if (tran_code == Tran::kBatchSummary || tran_code == Tran::kBatchClose) return HostRequestFamily::kBatch;
  if (IsBetween(tran_code, Tran::kFoodstampSale, Tran::kEbtBalance)) return HostRequestFamily::kEbt;
  if (tran_code == Tran::kTimeoutReversal) return HostRequestFamily::kReversal;
  if (tran_code == Tran::kEmvParamDownload) return HostRequestFamily::kEmvParamDownload;
  if (IsBetween(tran_code, Tran::kEmvSale, Tran::kEmvZeroAuth) || tran_code == Tran::kEmvChipOverrideSale ||
      tran_code == Tran::kEmvTimeoutReversal) {
    return HostRequestFamily::kEmv;
  }
  return HostRequestFamily::kNone;
}

bool BuildHostRequest(CRequest& request) {
  return BuildHostRequest(request, g_configStore.GetParamSettings().GetParamSet());
}

bool BuildHostRequest(CRequest& request, const CParamSet& params) {
  switch (HostRequestFamilyOf(request.m_TranCodeNumber)) {
    case HostRequestFamily::kCredit:
      return BuildCreditRequest(request, params);
    case HostRequestFamily::kDebit:
      return BuildDebitRequest(request, params);
    case HostRequestFamily::kBatch:
      return BuildBatchRequest(request, params);
    case HostRequestFamily::kEbt:
      return BuildEbtRequest(request, params);
    case HostRequestFamily::kReversal:
      return BuildReversalRequest(request, params);
    case HostRequestFamily::kEmvParamDownload:
      // No builder and no text are needed, since ParseHostResponse answers this kind locally. The
      // existing request text is left as it was and true is returned.
      request.m_HostResponseKind = HostResponseKind::kEmvParamDownload;
      return true;
    case HostRequestFamily::kEmv:
      return BuildEmvRequest(request, params);
    case HostRequestFamily::kNone:
      return false;
  }
  // Reached only if the enum holds a value outside its named members, which is then treated like
  // kNone.
  return false;
}

std::string HostRequestHeader(std::int32_t store_id, const std::string& acquirer_bin,
                              const std::string& merchant_field) {
  char store_ids[32];
  // %06d zero-pads to six digits, so store 42 gives '000042000042'. A negative store id or one
  // wider than six digits gives longer text. The 32-byte buffer fits two of any int32, at most 22
  // characters.
  std::snprintf(store_ids, sizeof store_ids, "%06d%06d", store_id, store_id);
  std::string header = MessageCodes::kMessageStart;
  header += store_ids;
  header += ControlChars::kFS;
  header += LastChars(kBinPadding + acquirer_bin, kBinWidth);
  header += merchant_field;
  header += ControlChars::kFS;
  header += MessageCodes::kProcessingCodeIntro;
  return header;
}

void WriteHostRequestHeader(CRequest& request, const CParamSet& params) {
  // The BIN comes from the merchant parameters and the merchant field is the request's MerchantID,
  // unpadded. The debit reversal builds its header with a padded id instead.
  request.m_Reply.m_HostRequestText =
      HostRequestHeader(request.m_StoreId, params.GetValue(ParamIndex::kAcquirerBin), request.m_MerchantID);
}

}  // namespace qel
