/*
 * Assembles the processing code from pieces chosen by tran code. The transaction-type pair comes
 * from a table of tran codes. The account-type pair comes from the tran family and the card data.
 * The duplicate-check character comes from the tran code, a merchant setting and the request's
 * override flag, and a final character marks batch messages. BuildProcessingCode joins these
 * pieces for a forward request, while ReversalProcessingCode keeps the first four characters of an
 * earlier code and fixes the last two.
 */
#include "processor/ProcessingCode.h"

#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "processor/HostText.h"

namespace qel {
namespace {

namespace TypeCodes = SharedConstants::HostCodesA;
namespace AccountCodes = SharedConstants::HostCodesB;
namespace Chars = SharedConstants::CodeCharsA;
namespace CardTypes = SharedConstants::CardTypes;
namespace Tran = TranCodeNumber;

bool IsDebitOrEbt(int tran_code) {
  return tran_code == Tran::kDebitSale || tran_code == Tran::kDebitReturn ||
         (tran_code >= Tran::kFoodstampSale && tran_code <= Tran::kEbtBalance);
}

bool IsBatch(int tran_code) { return tran_code == Tran::kBatchSummary || tran_code == Tran::kBatchClose; }

}  // namespace

std::string TransactionTypePair(const CRequest& request, int tran_code) {
  switch (tran_code) {
    case Tran::kCreditSale:
    case Tran::kFsaSale:
    case Tran::kEmvSale:
      // A sale with address data gives '17' instead of '00'. The same rule covers credit, FSA and
      // EMV sales.
      return request.m_AddressGiven ? TypeCodes::k17 : TypeCodes::k00;
    case Tran::kCreditZeroAuth:
      return TypeCodes::k38;
    case Tran::kCreditReturn:
    case Tran::kEmvReturn:
    case Tran::kDebitReturn:
    case Tran::kFoodstampReturn:
    case Tran::kCashReturn:
      return TypeCodes::k20;
    case Tran::kCreditVoidSale:
    case Tran::kCreditVoidReturn:
    case Tran::kEmvVoidSale:
    case Tran::kEmvVoidReturn:
      return TypeCodes::kA4;
    case Tran::kCreditVoiceAuth:
      return TypeCodes::k18;
    case Tran::kCreditPreAuth:
    case Tran::kCreditAuthOnly:
    case Tran::kEmvZeroAuth:
      return TypeCodes::k14;
    case Tran::kCreditPreAuthCapture:
      return TypeCodes::k15;
    case Tran::kCreditAdjust:
    case Tran::kEmvVoiceAuth:
      return TypeCodes::k02;
    case Tran::kCreditBalance:
    case Tran::kEbtBalance:
      return TypeCodes::k31;
    case Tran::kDebitSale:
    case Tran::kCashSale:
      // Cash back counts only when its leading number is above 0, so an empty or zero CashBack
      // gives '00'.
      return LeadingNumber(request.m_CashBack) > 0 ? TypeCodes::k09 : TypeCodes::k00;
    case Tran::kFoodstampSale:
      return TypeCodes::k00;
    case Tran::kFoodstampVoucher:
      return TypeCodes::k21;
    case Tran::kFoodstampVoucherReturn:
      return TypeCodes::k22;
    case Tran::kBatchSummary:
      return TypeCodes::kA3;
    case Tran::kBatchClose:
      return TypeCodes::kA1;
    default:
      return {};
  }
}

std::string AccountTypePair(const CRequest& request) {
  // Debit and EBT send the client's Selection code exactly as given, whatever its length.
  if (IsDebitOrEbt(request.m_TranCodeNumber)) return request.m_SelectionCode;
  if (IsBatch(request.m_TranCodeNumber)) return AccountCodes::k00;
  // JCB is tested before tax data, so a JCB card with tax data still gets '91'.
  if (request.m_CardType == CardTypes::kJcb) return AccountCodes::k91;
  return request.m_TaxDataGiven ? AccountCodes::k40 : AccountCodes::k30;
}

std::string DuplicateCheckChar(const CRequest& request, const CParamSet& params) {
  switch (request.m_TranCodeNumber) {
    case Tran::kCreditZeroAuth:
    case Tran::kCreditBalance:
    case Tran::kEbtBalance:
    case Tran::kBatchSummary:
    case Tran::kBatchClose:
      // Inquiries and batch messages never carry a duplicate flag, not even when the host check is
      // disabled.
      return Chars::kFifth0;
    default:
      break;
  }
  // A disabled host check outranks the request's duplicate override.
  if (ParamIsYes(params, ParamIndex::kDisableHostDuplicateCheck)) return Chars::kFifth5;
  return request.m_DuplicateOverride ? Chars::kFifth1 : Chars::kFifth0;
}

std::string BuildProcessingCode(const CRequest& request, const CParamSet& params) {
  return TransactionTypePair(request, request.m_TranCodeNumber) + AccountTypePair(request) +
         DuplicateCheckChar(request, params) +
         (IsBatch(request.m_TranCodeNumber) ? Chars::kSixth1 : Chars::kSixth0);
}

std::string ReversalProcessingCode(const std::string& original_processing_code) {
  // This takes the first four characters of the original code as two pairs and appends '3' and
  // '0'. For example, '003000' gives '0030' + '3' + '0' = '003030'.
  return SafeMid(original_processing_code, 0, 2) + SafeMid(original_processing_code, 2, 2) + Chars::kFifth3 +
         Chars::kSixth0;
}

}  // namespace qel
