/*
 * Builds the PIN debit sale and return in one layout after the shared header. The cash back is
 * taken from the request's transaction type pair, and the PIN block and derived key come near the
 * end. Only the sale may mark partial authorisation allowed, and the return pads with more empty
 * fields before the PIN block.
 */
#include "processor/HostFieldBuilders.h"
#include "processor/HostFieldWriter.h"
#include "processor/HostRequestBuilders.h"
#include "processor/HostRequestElements.h"
#include "processor/HostRequestFrame.h"
#include "processor/PosDataCode.h"
#include "processor/ProcessingCode.h"

// The PIN debit sale and return.
namespace qel {
namespace {

constexpr int kSaleEmptyFields = 2;
constexpr int kReturnEmptyFields = 7;

}  // namespace

bool BuildDebitRequest(CRequest& request, const CParamSet& params) {
  const bool sale = request.m_TranCodeNumber == TranCodeNumber::kDebitSale;
  WriteHostRequestHeader(request, params);
  const std::string pair = TransactionTypePair(request, request.m_TranCodeNumber);
  // A debit return with m_PartialAuthAllowed set still sends kNotAllowed, because sale is false.
  const char partial_auth =
      sale && request.m_PartialAuthAllowed ? PartialAuthChars::kAllowed : PartialAuthChars::kNotAllowed;
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(WithPartialAuthChar(BuildPosDataCode(request, params), partial_auth))
      .Add(request.m_Track2)
      .Add(request.m_Authorize)
      .Add(CashBackFor(request, pair))
      .AddEmpty(sale ? kSaleEmptyFields : kReturnEmptyFields)
      .Add(request.m_PINBlock)
      .AddEmpty()
      .Add(BuildIndustryData(request, params))
      .Add(request.m_DervdKey)
      .AddEmpty();
  request.m_HostResponseKind = HostResponseKind::kDebit;
  return true;
}

}  // namespace qel
