/*
 * Validates a Credit request. ValidateCredit maps the TranCode to a credit tran code number and
 * reads card data, tax, customer code and cash back. It then works out the amount to authorise in
 * ReadCreditAmounts, stores the card fields and checks the check digit of known card types. Last
 * it reads the auth code and references the tran code needs, then calls Accept. Each failed step
 * returns through Refuse with its own status code, so the first failure ends validation.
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
namespace Codes = SharedConstants::TranCodes;

bool IsOneOf(int number, std::initializer_list<int> numbers) {
  for (int candidate : numbers) {
    if (number == candidate) return true;
  }
  return false;
}

// The amounts by tran code, and the amount to authorise.
bool ReadCreditAmounts(CRequest& request, const CRequest::FieldMap& fields, int number) {
  using namespace TranCodeNumber;
  // Pre-auths and auth-only requests take the client's Authorize as sent rather than a sum, and
  // its leading number must be above zero.
  if (number == kCreditPreAuth || number == kCreditAuthOnly) {
    return ReadRequiredAmount(request, fields, Names::kAuthorize, StatusCode::kInvalidAuthorize,
                              request.m_Authorize) &&
           ReadRequiredAmount(request, fields, Names::kPurchase, StatusCode::kInvalidPurchase,
                              request.m_Purchase) &&
           ReadOptionalAmount(request, fields, Names::kGratuity, StatusCode::kInvalidGratuity,
                              request.m_Gratuity) &&
           (LeadingNumber(request.m_Authorize) > 0 || Refuse(request, StatusCode::kInvalidAuthorize));
  }
  if (number == kCreditZeroAuth || number == kCreditBalance) {
    // A Balance inquiry needs a Purchase key, whatever its value.
    if (number == kCreditBalance && FindField(fields, Names::kPurchase) == nullptr) {
      return Refuse(request, StatusCode::kInvalidPurchase);
    }
    if (number == kCreditBalance && !ReadOptionalAmount(request, fields, Names::kGratuity,
                                                        StatusCode::kInvalidGratuity, request.m_Gratuity)) {
      return false;
    }
    // Zero-auth and balance requests always authorise "0". A Balance's Gratuity is only validated
    // and then overwritten, and any cash back read earlier is cleared.
    request.m_Authorize = request.m_Purchase = request.m_Gratuity = "0";
    request.m_CashBack.clear();
    return true;
  }
  if (!ReadRequiredAmount(request, fields, Names::kPurchase, StatusCode::kInvalidPurchase,
                          request.m_Purchase) ||
      !ReadOptionalAmount(request, fields, Names::kGratuity, StatusCode::kInvalidGratuity,
                          request.m_Gratuity)) {
    return false;
  }
  // ValidateCredit reads cash back before this call, so the cash back is part of the sum.
  request.m_Authorize = SumOfAmounts({&request.m_Purchase, &request.m_CashBack, &request.m_Gratuity});
  // A retail merchant category (0) lets a sale authorise the client's own amount.
  if (number == kCreditSale && MerchantCategory() == 0 && !request.m_RequestedAuthorize.empty()) {
    request.m_Authorize = request.m_RequestedAuthorize;
  }
  // The final authorize, whether summed or requested, must start with a number above zero.
  return LeadingNumber(request.m_Authorize) > 0 || Refuse(request, StatusCode::kInvalidAuthorize);
}

}  // namespace

bool CRequest::ValidateCredit(const FieldMap& fields) {
  using namespace TranCodeNumber;
  const int number = LookUpTranCode(FindField(fields, Names::kTranCode),
                                    {{Codes::kSale, kCreditSale},
                                     {Codes::kReturn, kCreditReturn},
                                     {Codes::kVoidSale, kCreditVoidSale},
                                     {Codes::kVoidReturn, kCreditVoidReturn},
                                     {Codes::kPreAuth, kCreditPreAuth},
                                     {Codes::kAuthOnly, kCreditAuthOnly},
                                     {Codes::kVoiceAuth, kCreditVoiceAuth},
                                     {Codes::kPreAuthCapture, kCreditPreAuthCapture},
                                     {Codes::kAdjust, kCreditAdjust},
                                     {Codes::kFSASale, kFsaSale},
                                     {SharedConstants::ReversalTranCodes::kReverseFSASale, kReverseFsaSale},
                                     {Codes::kZeroAuth, kCreditZeroAuth},
                                     {Codes::kBalance, kCreditBalance}});
  if (number == kNone) return Refuse(*this, StatusCode::kInvalidTranCode);
  // PreAuth, PreAuthCapture and Adjust are refused for merchant category 0 with kNotRestaurant.
  if (IsOneOf(number, {kCreditPreAuth, kCreditPreAuthCapture, kCreditAdjust}) && MerchantCategory() == 0) {
    return Refuse(*this, StatusCode::kNotRestaurant);
  }
  CardText card;
  if (!ReadCardData(*this, fields, card)) return false;
  // Either a Tax key or a CustomerCode marks tax data as given. The customer code is kept as its
  // last 16 characters via LastChars.
  if (FindField(fields, Names::kTax) != nullptr) {
    if (!ReadOptionalAmount(*this, fields, Names::kTax, StatusCode::kInvalidTax, m_Tax)) return false;
    m_TaxDataGiven = true;
  }
  if (const std::string* customer_code = FindField(fields, Names::kCustomerCode)) {
    m_CustomerCode = LastChars(*customer_code, 16);
    m_TaxDataGiven = true;
  }
  // Cash back must be read before ReadCreditAmounts, because the sum there includes it.
  if (!ReadOptionalAmount(*this, fields, Names::kCashBack, StatusCode::kInvalidCashBack, m_CashBack))
    return false;
  // The requested amount must be stored before ReadCreditAmounts, which may use it for a retail
  // sale.
  StoreRequestedAuthorize(*this, fields);
  if (!ReadCreditAmounts(*this, fields, number)) return false;
  StoreCardData(*this, fields, card);
  // The card type comes from the account number that StoreCardData has just set; the Luhn check is
  // skipped for kOther.
  const std::string card_type = CardTypeFromAccount(m_AcctNo);
  if (card_type != SharedConstants::CardTypes::kOther && !IsLuhnValid(m_AcctNo)) {
    return Refuse(*this, StatusCode::kBadCheckDigit);
  }
  // Tran codes that refer to an earlier authorisation also need an auth code.
  if (IsOneOf(number, {kCreditVoidSale, kCreditVoidReturn, kCreditVoiceAuth, kCreditPreAuthCapture,
                       kCreditAdjust, kReverseFsaSale}) &&
      !ReadAuthCode(*this, fields)) {
    return false;
  }
  StoreReferences(*this, fields);
  if (number == kCreditVoidSale || number == kCreditVoidReturn) {
    // ParseFields already required RefNo to be present; for voids its leading number must also be
    // non-zero.
    const std::string* ref_no = FindField(fields, Names::kRefNo);
    if (LeadingNumber(ref_no == nullptr ? std::string() : *ref_no) == 0)
      return Refuse(*this, StatusCode::kInvalidRefNo);
  }
  StoreCardVerification(*this, fields);
  return Accept(*this, number, card_type);
}

}  // namespace qel
