/*
 * Builds the reversal message for an earlier request. BuildReversalRequest picks the credit form
 * for credit, FSA and EMV originals and the debit form for debit and EBT originals, and it returns
 * false without writing anything for any other original. Each form writes the header, a processing
 * code with '3' and '0' in its fifth and sixth places, a POS data code, then its account, amount
 * and reason elements, and sets HostResponseKind to kReversal. BuildEmvTimeoutReversal instead
 * takes its processing code pairs and POS data code from the original's AcqRefData tokens.
 */
#include "processor/ReversalRequestBuilder.h"

#include <string>

#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "processor/HostFieldBuilders.h"
#include "processor/HostFieldWriter.h"
#include "processor/HostRequestBuilders.h"
#include "processor/HostRequestElements.h"
#include "processor/HostRequestFrame.h"
#include "processor/HostText.h"
#include "processor/PosDataCode.h"
#include "processor/ProcessingCode.h"

namespace qel {
namespace {

namespace Tran = TranCodeNumber;
namespace TypeCodes = SharedConstants::HostCodesA;
namespace CodeChars = SharedConstants::CodeCharsA;
namespace Reasons = SharedConstants::ReversalReasons;

constexpr std::size_t kPaddedMerchantIdWidth = 15;
constexpr char kDebitProcessingCodeTail[] = "000000000000";
constexpr char kTrack2Separator = '=';

bool IsBetween(int value, int low, int high) { return value >= low && value <= high; }

// Each range test accepts every tran code between its named bounds, inclusive.
bool HasCreditReversal(int original_tran_code) {
  return original_tran_code == Tran::kCreditSale || original_tran_code == Tran::kFsaSale ||
         IsBetween(original_tran_code, Tran::kCreditReturn, Tran::kCreditAdjust) ||
         IsBetween(original_tran_code, Tran::kEmvSale, Tran::kEmvZeroAuth);
}

// This is consulted only when the credit test has failed.
bool HasDebitReversal(int original_tran_code) {
  return original_tran_code == Tran::kDebitSale || original_tran_code == Tran::kDebitReturn ||
         IsBetween(original_tran_code, Tran::kFoodstampSale, Tran::kEbtBalance);
}

// The elements after the POS data code that the credit and EMV timeout reversals share.
void AppendCreditReversalFields(CHostFieldWriter& fields, CRequest& request, const CParamSet& params) {
  // The AddEmpty calls keep each later element at its place in the sequence. The FSA tag is added
  // only when the original was an FSA sale, and the reason given is a request sent with no reply.
  fields.Add(KeyedAccountForm(request))
      .Add(request.m_Authorize)
      .Add(BuildSecondAmount(request, params))
      .AddEmpty()
      .Add(VisaAndFsaTags(request, request.m_OriginalTranCode == Tran::kFsaSale))
      .AddEmpty(2)
      .Add(Reasons::kSentNoReply)
      .AddEmpty(2);
}

// A credit or EMV original. Its transaction-type pair is the one a forward request of the
// original tran code gets (a void that went out in reversal form took its pair from its
// AcqRefData instead).
[[nodiscard]] bool BuildCreditReversal(CRequest& request, const CParamSet& params) {
  WriteHostRequestHeader(request, params);
  // Here the pairs are rebuilt rather than copied from AcqRefData. The type pair comes from the
  // original tran code and the account pair from the current request, which takes the credit rule.
  // For example, a credit sale original with address data, no tax data and a non-JCB card gives
  // '17' + '30' + '3' + '0' = '173030'.
  const std::string code = TransactionTypePair(request, request.m_OriginalTranCode) +
                           AccountTypePair(request) + CodeChars::kFifth3 + CodeChars::kSixth0;
  std::string pos = BuildPosDataCode(request, params);
  // An FSA sale original always marks partial authorisation as allowed, whatever the request's own
  // flag says.
  if (request.m_OriginalTranCode == Tran::kFsaSale)
    pos = WithPartialAuthChar(pos, PartialAuthChars::kAllowed);
  CHostFieldWriter fields(request.m_Reply.m_HostRequestText, code);
  fields.Add(pos);
  AppendCreditReversalFields(fields, request, params);
  request.m_HostResponseKind = HostResponseKind::kReversal;
  return true;
}

// The transaction-type pair of a debit or EBT reversal, by the original tran code.
std::string DebitReversalTypePair(const CRequest& request) {
  switch (request.m_OriginalTranCode) {
    case Tran::kDebitSale:
    case Tran::kFoodstampSale:
    case Tran::kCashSale:
      // This follows the forward sale's cash-back rule: a positive leading CashBack selects '09'.
      return LeadingNumber(request.m_CashBack) > 0 ? TypeCodes::k09 : TypeCodes::k00;
    case Tran::kDebitReturn:
    case Tran::kFoodstampReturn:
    case Tran::kCashReturn:
      return TypeCodes::k20;
    default:
      // Any other original that reaches this switch reverses with '00'.
      return TypeCodes::k00;
  }
}

// The account data up to its first '=': the account number of swiped track data, the
// whole keyed form otherwise.
std::string AccountNumberOfTrack(const std::string& track2) {
  const std::size_t separator = track2.find(kTrack2Separator);
  // With no '=' the text is taken as keyed data and returned whole. Otherwise 'ACCT=2512' gives
  // 'ACCT'.
  if (separator == std::string::npos) return track2;
  return SafeMid(track2, 0, static_cast<int>(separator));
}

// A debit or EBT original: the merchant id travels padded to 15 characters.
[[nodiscard]] bool BuildDebitReversal(CRequest& request, const CParamSet& params) {
  std::string merchant = request.m_MerchantID;
  // resize pads a short id with spaces and cuts a longer one to 15 characters, so 'M123' becomes
  // 'M123' followed by 11 spaces.
  merchant.resize(kPaddedMerchantIdWidth, ' ');
  // The header is written here rather than through WriteHostRequestHeader, which would use the
  // unpadded id.
  request.m_Reply.m_HostRequestText =
      HostRequestHeader(request.m_StoreId, params.GetValue(ParamIndex::kAcquirerBin), merchant);
  const std::string pair = DebitReversalTypePair(request);
  const std::string code =
      pair + request.m_SelectionCode + CodeChars::kFifth3 + CodeChars::kSixth0 + kDebitProcessingCodeTail;
  const bool debit_original =
      request.m_OriginalTranCode == Tran::kDebitSale || request.m_OriginalTranCode == Tran::kDebitReturn;
  std::string pos = BuildPosDataCode(request, params);
  // EBT originals force partial authorisation off, while debit originals keep the template's
  // character.
  if (!debit_original) pos = WithPartialAuthChar(pos, PartialAuthChars::kNotAllowed);
  CHostFieldWriter(request.m_Reply.m_HostRequestText, code)
      .Add(pos)
      .Add(AccountNumberOfTrack(request.m_Track2))
      .Add(request.m_Authorize)
      .Add(CashBackFor(request, pair))
      .AddEmpty()
      .End(Reasons::kResponseNotDelivered);
  request.m_HostResponseKind = HostResponseKind::kReversal;
  return true;
}

}  // namespace

bool BuildReversalRequest(CRequest& request, const CParamSet& params) {
  // When neither test matches, the request text and kind stay untouched and false is returned.
  if (HasCreditReversal(request.m_OriginalTranCode)) return BuildCreditReversal(request, params);
  if (HasDebitReversal(request.m_OriginalTranCode)) return BuildDebitReversal(request, params);
  return false;
}

bool BuildEmvTimeoutReversal(CRequest& request, const CParamSet& params) {
  // A missing token is empty, which gives a shorter processing code or an empty POS element.
  const AcqRefTokens tokens = SplitAcqRefData(request.m_AcqRefData);
  // The header is written before the writer is bound to the request text, so the writer's fields
  // come after it.
  WriteHostRequestHeader(request, params);
  CHostFieldWriter fields(request.m_Reply.m_HostRequestText, ReversalProcessingCode(tokens.processing_code));
  fields.Add(tokens.pos_data_code);
  AppendCreditReversalFields(fields, request, params);
  request.m_HostResponseKind = HostResponseKind::kReversal;
  return true;
}

}  // namespace qel
