/*
 * Validates an EMVCredit request and copies its fields into the CRequest record. ValidateEmvCredit
 * maps the TranCode to a number and, for a timeout reversal, the OriginalTranCode too. It then
 * reads the card data and amounts, checks the card type and check digit, reads optional PIN data,
 * references and CVV, and accepts. Every step fails through Refuse, which sets the status code and
 * answers false, and the method stops there, so the first failing step decides the status.
 * ReadEmvFields separately copies the EMV entry source, data and application id.
 */
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "transaction/Request.h"
#include "transaction/RequestValidateFields.h"
#include "transaction/StatusCodes.h"
#include "transaction/TranCodeHelpers.h"

namespace qel {
namespace {

namespace Names = SharedConstants::XmlFieldNames;
namespace Emv = SharedConstants::EmvTranCodes;

// The tran codes an EMVTimeoutReversal may reverse.
int OriginalTranCodeNumber(const std::string* original_tran_code) {
  using namespace TranCodeNumber;
  // ZeroAuth, OfflineDeclinedSale and TimeoutReversal are not in this table, so reversing one of
  // them gives kNone and the request fails with kInvalidOriginalTranCode.
  return LookUpTranCode(original_tran_code, {{Emv::kEMVSale, kEmvSale},
                                             {Emv::kEMVReturn, kEmvReturn},
                                             {Emv::kEMVVoidSale, kEmvVoidSale},
                                             {Emv::kEMVVoidReturn, kEmvVoidReturn},
                                             {Emv::kEMVVoiceAuth, kEmvVoiceAuth},
                                             {Emv::kEMVOfflineApprovedSale, kEmvOfflineApprovedSale},
                                             {Emv::kEMVChipOverrideSale, kEmvChipOverrideSale}});
}

// Tax, and with it CustomerCode; CashBack; the client's own Authorize; Purchase and
// Gratuity; the amount to authorise.
bool ReadEmvAmounts(CRequest& request, const CRequest::FieldMap& fields, int number) {
  // Tax is parsed only when present. The outer check exists so that CustomerCode is looked at only
  // alongside a Tax field.
  if (FindField(fields, Names::kTax) != nullptr) {
    if (!ReadOptionalAmount(request, fields, Names::kTax, StatusCode::kInvalidTax, request.m_Tax))
      return false;
    if (const std::string* customer_code = FindField(fields, Names::kCustomerCode)) {
      // Only the last 16 characters are kept. m_TaxDataGiven is set only when both Tax and
      // CustomerCode were given.
      request.m_CustomerCode = LastChars(*customer_code, 16);
      request.m_TaxDataGiven = true;
    }
  }
  if (!ReadOptionalAmount(request, fields, Names::kCashBack, StatusCode::kInvalidCashBack,
                          request.m_CashBack)) {
    return false;
  }
  // The client's Authorize is kept apart, because m_Authorize is overwritten below with the
  // computed total or "0".
  StoreRequestedAuthorize(request, fields);
  const bool zero_auth = number == TranCodeNumber::kEmvZeroAuth;
  // Purchase must be present even for a zero auth, but for a zero auth its value is not checked,
  // because it is forced to "0" below.
  if (FindField(fields, Names::kPurchase) == nullptr) return Refuse(request, StatusCode::kInvalidPurchase);
  if (!zero_auth && !ReadRequiredAmount(request, fields, Names::kPurchase, StatusCode::kInvalidPurchase,
                                        request.m_Purchase)) {
    return false;
  }
  if (!ReadOptionalAmount(request, fields, Names::kGratuity, StatusCode::kInvalidGratuity,
                          request.m_Gratuity)) {
    return false;
  }
  // A zero auth still validates Gratuity above, then discards every amount: all become "0" and
  // CashBack is cleared.
  if (zero_auth) {
    request.m_Authorize = request.m_Purchase = request.m_Gratuity = "0";
    request.m_CashBack.clear();
    return true;
  }
  // The amounts are digit texts, and an empty one counts 0. For example, Purchase "1000", CashBack
  // "500" and no Gratuity give "1500".
  request.m_Authorize = SumOfAmounts({&request.m_Purchase, &request.m_CashBack, &request.m_Gratuity});
  // A total of zero, such as Purchase "0" alone, fails with kInvalidAuthorize; Refuse answers
  // false, so the whole expression is false.
  return LeadingNumber(request.m_Authorize) > 0 || Refuse(request, StatusCode::kInvalidAuthorize);
}

}  // namespace

// EMVEntrySource is required. EMVData and the application id are optional, and when absent their
// members keep whatever they held before.
bool CRequest::ReadEmvFields(const FieldMap& fields) {
  const std::string* entry_source = FindField(fields, Names::kEMVEntrySource);
  if (entry_source == nullptr) return Refuse(*this, StatusCode::kInvalidEmvEntrySource);
  m_EMVEntrySource = *entry_source;
  if (const std::string* data = FindField(fields, Names::kEMVData)) m_EMVData = *data;
  if (const std::string* app_id = FindField(fields, SharedConstants::EmvFieldNames::kEMVAppID))
    m_EMVAppID = *app_id;
  return true;
}

bool CRequest::ValidateEmvCredit(const FieldMap& fields) {
  using namespace TranCodeNumber;
  const int number = LookUpTranCode(FindField(fields, Names::kTranCode),
                                    {{Emv::kEMVSale, kEmvSale},
                                     {Emv::kEMVReturn, kEmvReturn},
                                     {Emv::kEMVVoidSale, kEmvVoidSale},
                                     {Emv::kEMVVoidReturn, kEmvVoidReturn},
                                     {Emv::kEMVVoiceAuth, kEmvVoiceAuth},
                                     {Emv::kEMVZeroAuth, kEmvZeroAuth},
                                     {Emv::kEMVOfflineDeclinedSale, kEmvOfflineDeclinedSale},
                                     {Emv::kEMVChipOverrideSale, kEmvChipOverrideSale},
                                     {Emv::kEMVTimeoutReversal, kEmvTimeoutReversal}});
  // A missing TranCode or one outside the table fails here, before any card or amount field is
  // read.
  if (number == kNone) return Refuse(*this, StatusCode::kInvalidTranCode);
  if (number == kEmvTimeoutReversal) {
    const int original = OriginalTranCodeNumber(FindField(fields, Names::kOriginalTranCode));
    if (original == kNone) return Refuse(*this, StatusCode::kInvalidOriginalTranCode);
    m_OriginalTranCode = original;
  }
  CardText card;
  // Card data is checked before the amounts, but AcctNo, ExpDate and Track2 reach the record only
  // after both succeed. StoreCardData must run before the card type check, which reads m_AcctNo.
  if (!ReadCardData(*this, fields, card) || !ReadEmvAmounts(*this, fields, number)) return false;
  StoreCardData(*this, fields, card);
  std::string card_type;
  // An offline declined sale skips the card type and Luhn checks, so Accept stores an empty card
  // type for it.
  if (number != kEmvOfflineDeclinedSale) {
    card_type = CardTypeFromAccount(m_AcctNo);
    if (card_type == SharedConstants::CardTypes::kOther) return Refuse(*this, StatusCode::kEmvCardTypeOther);
    if (!IsLuhnValid(m_AcctNo)) return Refuse(*this, StatusCode::kBadCheckDigit);
  }
  // PIN data is read only when a PINBlock is present; ReadPinData then also requires DervdKey.
  if (FindField(fields, Names::kPINBlock) != nullptr && !ReadPinData(*this, fields)) return false;
  StoreReferences(*this, fields);
  StoreCardVerification(*this, fields);
  return Accept(*this, number, card_type);
}

}  // namespace qel
