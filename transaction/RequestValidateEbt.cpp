/*
 * Validates an EBT request for a Foodstamp or Cash tender. The tender decides which tran codes are
 * allowed and which selection code goes with them. Card data comes from Track2 when present,
 * otherwise from AcctNo and ExpDate. Amounts are read for every code except balance, and voucher
 * codes need an auth code and a VoucherNo in place of PIN data. The account, expiry and Track2 are
 * stored last, and a keyed Track2 is built when none was sent.
 */
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "transaction/Request.h"
#include "transaction/RequestValidateFields.h"
#include "transaction/StatusCodes.h"

namespace qel {
namespace {

namespace Names = SharedConstants::XmlFieldNames;
namespace Codes = SharedConstants::TranCodes;
namespace Tenders = SharedConstants::TenderTypes;

// The tran code number of an EBT request by its tender, with the tender's selection code.
int EbtTranCodeNumber(const std::string* tran_code, const std::string& tender, std::string& selection_code) {
  using namespace TranCodeNumber;
  if (tender == Tenders::kFoodstamp) {
    // The selection code is written before the lookup, so an unknown tran code still leaves it
    // set.
    selection_code = SharedConstants::HostCodesB::k98;
    return LookUpTranCode(tran_code, {{Codes::kSale, kFoodstampSale},
                                      {Codes::kReturn, kFoodstampReturn},
                                      {Codes::kVoucher, kFoodstampVoucher},
                                      {Codes::kVoucherReturn, kFoodstampVoucherReturn},
                                      {Codes::kBalance, kEbtBalance}});
  }
  selection_code = SharedConstants::HostCodesB::k96;
  // Cash tenders allow only Sale, Return and Balance; voucher codes give kNone here.
  return LookUpTranCode(
      tran_code, {{Codes::kSale, kCashSale}, {Codes::kReturn, kCashReturn}, {Codes::kBalance, kEbtBalance}});
}

bool ReadEbtAmounts(CRequest& request, const CRequest::FieldMap& fields, int number) {
  if (!ReadRequiredAmount(request, fields, Names::kPurchase, StatusCode::kInvalidPurchase,
                          request.m_Purchase)) {
    return false;
  }
  // Any CashBack key is refused unless the code is a cash sale. A cash back that cannot be read
  // gets the same kInvalidCashBack code.
  if (FindField(fields, Names::kCashBack) != nullptr &&
      (number != TranCodeNumber::kCashSale ||
       !ReadOptionalAmount(request, fields, Names::kCashBack, StatusCode::kInvalidCashBack,
                           request.m_CashBack))) {
    return Refuse(request, StatusCode::kInvalidCashBack);
  }
  request.m_Authorize = SumOfAmounts({&request.m_Purchase, &request.m_CashBack});
  return LeadingNumber(request.m_Authorize) > 0 || Refuse(request, StatusCode::kInvalidAuthorize);
}

}  // namespace

bool CRequest::ValidateEbt(const FieldMap& fields) {
  using namespace TranCodeNumber;
  const std::string* tran_code = FindField(fields, Names::kTranCode);
  if (tran_code == nullptr) return Refuse(*this, StatusCode::kInvalidTranCode);
  const std::string* tender = FindField(fields, Names::kCardType);
  if (tender == nullptr || (*tender != Tenders::kFoodstamp && *tender != Tenders::kCash)) {
    return Refuse(*this, StatusCode::kInvalidCardType);
  }
  const int number = EbtTranCodeNumber(tran_code, *tender, m_SelectionCode);
  if (number == kNone) return Refuse(*this, StatusCode::kInvalidTranCode);
  const std::string* track2 = FindField(fields, Names::kTrack2);
  const std::string* acct_no = FindField(fields, Names::kAcctNo);
  const std::string* exp_date = FindField(fields, Names::kExpDate);
  // Track2 takes precedence over AcctNo. ExpDate is checked only for keyed entry, where it must be
  // exactly 4 characters when given.
  if (track2 != nullptr) {
    m_TrackDataGiven = true;
    if (track2->size() > kMaxTrack2Length) return Refuse(*this, StatusCode::kInvalidTrack2);
  } else {
    if (acct_no == nullptr) return Refuse(*this, StatusCode::kInvalidAcctNo);
    if (exp_date != nullptr && exp_date->size() != 4) return Refuse(*this, StatusCode::kInvalidExpDate);
  }
  const std::string& card_text = track2 != nullptr ? *track2 : *acct_no;
  // The minimum and maximum account lengths apply to the Track2 text as well as to a keyed account
  // number.
  if (card_text.size() < kMinAccountLength || card_text.size() > kMaxAccountLength) {
    return Refuse(*this, StatusCode::kInvalidAcctNo);
  }
  // Balance inquiries read no amounts.
  if (number != kEbtBalance && !ReadEbtAmounts(*this, fields, number)) return false;
  if (number == kFoodstampVoucher || number == kFoodstampVoucherReturn) {
    if (!ReadAuthCode(*this, fields)) return false;
    const std::string* voucher_no = FindField(fields, Names::kVoucherNo);
    if (voucher_no == nullptr) return Refuse(*this, StatusCode::kInvalidVoucherNo);
    m_VoucherNo = *voucher_no;
  } else if (!ReadPinData(*this, fields)) {
    return false;
  }
  StoreReferences(*this, fields);
  if (track2 != nullptr) {
    const std::size_t separator = track2->find('=');
    // With no '=' the whole Track2 becomes the account number.
    m_AcctNo = track2->substr(0, separator);
    // An expiry is taken only when more than 4 characters follow the '='. For example
    // "1234=2512101" passes "2512" through SwapExpiryHalves, while exactly 4 characters leave
    // m_ExpDate unset.
    if (separator != std::string::npos && track2->size() - separator - 1 > 4) {
      m_ExpDate = SwapExpiryHalves(track2->substr(separator + 1, 4));
    }
    m_Track2 = *track2;
  } else {
    m_AcctNo = *acct_no;
    m_ExpDate = exp_date == nullptr ? std::string() : *exp_date;
    // A keyed entry gets a Track2 built from the account number and expiry; the expiry is empty
    // when ExpDate was not sent.
    m_Track2 = KeyedTrack2(m_AcctNo, m_ExpDate);
  }
  return Accept(*this, number, *tender);
}

}  // namespace qel
