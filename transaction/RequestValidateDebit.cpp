/*
 * Validates a Debit sale or return. Track2 is required within length bounds, and the amounts are
 * summed into the authorize. PIN data is read, and the Selection account type is mapped to a host
 * selection code before Accept with the debit card type.
 */
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "transaction/Request.h"
#include "transaction/RequestValidateFields.h"
#include "transaction/StatusCodes.h"

namespace qel {

bool CRequest::ValidateDebit(const FieldMap& fields) {
  namespace Names = SharedConstants::XmlFieldNames;
  namespace Codes = SharedConstants::TranCodes;
  const int number = LookUpTranCode(
      FindField(fields, Names::kTranCode),
      {{Codes::kSale, TranCodeNumber::kDebitSale}, {Codes::kReturn, TranCodeNumber::kDebitReturn}});
  if (number == TranCodeNumber::kNone) return Refuse(*this, StatusCode::kInvalidTranCode);
  const std::string* track2 = FindField(fields, Names::kTrack2);
  // The flag is set as soon as Track2 is present, even if its length is then refused.
  if (track2 != nullptr) m_TrackDataGiven = true;
  if (track2 == nullptr || track2->size() < kMinAccountLength || track2->size() > kMaxTrack2Length) {
    return Refuse(*this, StatusCode::kInvalidTrack2);
  }
  if (!ReadRequiredAmount(*this, fields, Names::kPurchase, StatusCode::kInvalidPurchase, m_Purchase) ||
      !ReadOptionalAmount(*this, fields, Names::kGratuity, StatusCode::kInvalidGratuity, m_Gratuity) ||
      !ReadOptionalAmount(*this, fields, Names::kCashBack, StatusCode::kInvalidCashBack, m_CashBack)) {
    return false;
  }
  m_Authorize = SumOfAmounts({&m_Purchase, &m_Gratuity, &m_CashBack});
  if (LeadingNumber(m_Authorize) <= 0) return Refuse(*this, StatusCode::kInvalidAuthorize);
  if (!ReadPinData(*this, fields)) return false;
  const std::string* selection = FindField(fields, Names::kSelection);
  namespace Accounts = SharedConstants::DebitAccountTypes;
  namespace AccountCodes = SharedConstants::HostCodesB;
  // Savings maps to k10 and Checking to k20; an absent or any other value gives k00.
  m_SelectionCode = selection == nullptr                ? AccountCodes::k00
                    : *selection == Accounts::kSavings  ? AccountCodes::k10
                    : *selection == Accounts::kChecking ? AccountCodes::k20
                                                        : AccountCodes::k00;
  const std::size_t separator = track2->find('=');
  // The account number is the part of Track2 before '='; without an '=' m_AcctNo is not set here.
  if (separator != std::string::npos) m_AcctNo = track2->substr(0, separator);
  StoreReferences(*this, fields);
  m_Track2 = *track2;
  return Accept(*this, number, SharedConstants::CardTypes::kDebit);
}

}  // namespace qel
