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

constexpr char kBinPadding[] = "000000";
constexpr std::size_t kBinWidth = 6;

bool IsBetween(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

HostRequestFamily HostRequestFamilyOf(int tranCode) {
  if (IsBetween(tranCode, Tran::kCreditSale, Tran::kCreditZeroAuth) || tranCode == Tran::kFsaSale ||
      tranCode == Tran::kReverseFsaSale) {
    return HostRequestFamily::kCredit;
  }
  if (tranCode == Tran::kDebitSale || tranCode == Tran::kDebitReturn) return HostRequestFamily::kDebit;
  if (tranCode == Tran::kBatchSummary || tranCode == Tran::kBatchClose) return HostRequestFamily::kBatch;
  if (IsBetween(tranCode, Tran::kFoodstampSale, Tran::kEbtBalance)) return HostRequestFamily::kEbt;
  if (tranCode == Tran::kTimeoutReversal) return HostRequestFamily::kReversal;
  if (tranCode == Tran::kEmvParamDownload) return HostRequestFamily::kEmvParamDownload;
  if (IsBetween(tranCode, Tran::kEmvSale, Tran::kEmvZeroAuth) || tranCode == Tran::kEmvChipOverrideSale ||
      tranCode == Tran::kEmvTimeoutReversal) {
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
      request.m_HostResponseKind = HostResponseKind::kEmvParamDownload;
      return true;
    case HostRequestFamily::kEmv:
      return BuildEmvRequest(request, params);
    case HostRequestFamily::kNone:
      return false;
  }
  return false;
}

std::string HostRequestHeader(std::int32_t storeId, const std::string& acquirerBin,
                              const std::string& merchantField) {
  char store_ids[32];
  std::snprintf(store_ids, sizeof store_ids, "%06d%06d", storeId, storeId);
  std::string header = MessageCodes::kMessageStart;
  header += store_ids;
  header += ControlChars::kFS;
  header += LastChars(kBinPadding + acquirerBin, kBinWidth);
  header += merchantField;
  header += ControlChars::kFS;
  header += MessageCodes::kProcessingCodeIntro;
  return header;
}

void WriteHostRequestHeader(CRequest& request, const CParamSet& params) {
  request.m_Reply.m_HostRequestText =
      HostRequestHeader(request.m_StoreId, params.GetValue(ParamIndex::kAcquirerBin), request.m_MerchantID);
}

}  // namespace qel
