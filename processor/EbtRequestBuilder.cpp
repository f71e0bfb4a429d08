/*
 * Writes the header, marks the reply as EBT, then dispatches by tran code to one of four private
 * builders, with the sale as the default. Each builder sets the POS data code's
 * partial-authorisation position itself. The voucher form carries the keyed account number and the
 * voucher number instead of track, PIN and derived key data.
 */
#include "processor/HostFieldBuilders.h"
#include "processor/HostFieldWriter.h"
#include "processor/HostRequestBuilders.h"
#include "processor/HostRequestElements.h"
#include "processor/HostRequestFrame.h"
#include "processor/PosDataCode.h"
#include "processor/ProcessingCode.h"

// The EBT requests of food stamp and cash benefit cards: sales, returns, vouchers and
// the balance inquiry. Each message ends with its last element, without an FS after it.
namespace qel {
namespace {

namespace Tran = TranCodeNumber;

constexpr char kVoucherNumberTag[] = "c";
constexpr int kReturnEmptyFields = 8;
constexpr int kBalanceEmptyFields = 3;

// Every EBT builder goes through here, so the partial-authorisation position is always set
// explicitly; only the balance inquiry uses a value other than kNotAllowed.
std::string PosDataCodeWith(const CRequest& request, const CParamSet& params, char partial_auth) {
  return WithPartialAuthChar(BuildPosDataCode(request, params), partial_auth);
}

[[nodiscard]] bool BuildEbtSale(CRequest& request, const CParamSet& params) {
  // The pair decides the cash back field. Every tran code not listed in BuildEbtRequest shares
  // this body.
  const std::string pair = TransactionTypePair(request, request.m_TranCodeNumber);
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(PosDataCodeWith(request, params, PartialAuthChars::kNotAllowed))
      .Add(request.m_Track2)
      .Add(request.m_Authorize)
      .Add(CashBackFor(request, pair))
      .AddEmpty(2)
      .Add(request.m_PINBlock)
      .AddEmpty()
      .Add(BuildIndustryData(request, params))
      .End(request.m_DervdKey);
  return true;
}

[[nodiscard]] bool BuildEbtReturn(CRequest& request, const CParamSet& params) {
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(PosDataCodeWith(request, params, PartialAuthChars::kNotAllowed))
      .Add(request.m_Track2)
      .Add(request.m_Authorize)
      .AddEmpty(kReturnEmptyFields)
      .Add(request.m_PINBlock)
      .AddEmpty()
      .Add(BuildIndustryData(request, params))
      .End(request.m_DervdKey);
  return true;
}

[[nodiscard]] bool BuildEbtVoucher(CRequest& request, const CParamSet& params) {
  // Sends the keyed AcctNo and an empty field where the other builders send Track2, then the auth
  // code; it sends no PIN block or derived key.
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(PosDataCodeWith(request, params, PartialAuthChars::kNotAllowed))
      .Add(request.m_AcctNo)
      .AddEmpty()
      .Add(request.m_Authorize)
      .AddEmpty(3)
      .Add(request.m_AuthCode)
      .AddEmpty()
      .End(BuildIndustryData(request, params) + kVoucherNumberTag + request.m_VoucherNo);
  return true;
}

[[nodiscard]] bool BuildEbtBalance(CRequest& request, const CParamSet& params) {
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(PosDataCodeWith(request, params, PartialAuthChars::kBalanceInquiry))
      .Add(request.m_Track2)
      .Add(kBalanceInquiryAmount)
      .AddEmpty(kBalanceEmptyFields)
      .Add(request.m_PINBlock)
      .AddEmpty()
      .Add(BuildIndustryData(request, params))
      .End(request.m_DervdKey);
  return true;
}

}  // namespace

bool BuildEbtRequest(CRequest& request, const CParamSet& params) {
  WriteHostRequestHeader(request, params);
  // Set before dispatch, so none of the private builders sets it, and a builder added to the
  // switch inherits it.
  request.m_HostResponseKind = HostResponseKind::kEbt;
  switch (request.m_TranCodeNumber) {
    case Tran::kFoodstampReturn:
    case Tran::kCashReturn:
      return BuildEbtReturn(request, params);
    case Tran::kFoodstampVoucher:
    case Tran::kFoodstampVoucherReturn:
      return BuildEbtVoucher(request, params);
    case Tran::kEbtBalance:
      return BuildEbtBalance(request, params);
    default:
      return BuildEbtSale(request, params);
  }
}

}  // namespace qel
