/*
 * Shared validation helpers on a caller's CRequest: field look-up, amount parsing that fails
 * through Refuse, TranCode table look-up and the card data steps. ReadCardData only checks the
 * card fields and fills a CardText, though it also sets Zip, Address, the FSA amounts and the
 * track flag on the request. StoreCardData then writes the account, expiry and Track2.
 * StoreCardData relies on ReadCardData having succeeded, because it dereferences the Track2 or
 * ExpDate field without checking it. Failure is recorded only through m_StatusCode, so the code of
 * the first failing step stands when the caller stops.
 */
#include "transaction/RequestValidateFields.h"

#include "foundation/ConfigStore.h"
#include "foundation/ControlChars.h"
#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "transaction/StatusCodes.h"
#include "transaction/TranCodeHelpers.h"

namespace qel {
namespace {

namespace Names = SharedConstants::XmlFieldNames;

}  // namespace

const std::string* FindField(const CRequest::FieldMap& fields, const char* key) {
  const auto it = fields.find(key);
  // The pointer refers into the map and stays valid only while the map is not changed.
  return it == fields.end() ? nullptr : &it->second;
}

bool IsRequestAmount(const std::string& amount) {
  // The sign test comes on top of IsValidAmount, so a text such as "-5.00" is refused whether or
  // not IsValidAmount accepts it.
  return IsValidAmount(amount) && amount.find('-') == std::string::npos;
}

// Answering false lets callers write "return Refuse(...)" in one step.
bool Refuse(CRequest& request, int code) {
  request.m_StatusCode = code;
  return false;
}

bool ReadOptionalAmount(CRequest& request, const CRequest::FieldMap& fields, const char* key, int code,
                        std::string& target) {
  const std::string* value = FindField(fields, key);
  // An absent field leaves target unchanged, so an earlier value survives.
  if (value == nullptr) return true;
  if (!IsRequestAmount(*value)) return Refuse(request, code);
  target = AmountToDigits(*value);
  return true;
}

bool ReadRequiredAmount(CRequest& request, const CRequest::FieldMap& fields, const char* key, int code,
                        std::string& target) {
  // Presence is checked first so that a missing field and an invalid one fail with the same code.
  if (FindField(fields, key) == nullptr) return Refuse(request, code);
  return ReadOptionalAmount(request, fields, key, code, target);
}

std::string SumOfAmounts(std::initializer_list<const std::string*> amounts) {
  long long sum = 0;
  // Each text adds its leading integer into a long long. For example, "1000", "250" and "" give
  // "1250".
  for (const std::string* amount : amounts) sum += LeadingNumber(*amount);
  return std::to_string(sum);
}

long long MerchantCategory() {
  // The configuration store is read on every call; nothing is cached here.
  return LeadingNumber(
      g_configStore.GetParamSettings().GetParamSet().GetValue(ParamIndex::kMerchantCategory));
}

std::string SwapExpiryHalves(const std::string& expiry) {
  // For example, "2512" becomes "1225", and swapping that again gives back "2512".
  return SafeMid(expiry, 2, 2) + SafeMid(expiry, 0, 2);
}

int LookUpTranCode(const std::string* tran_code, std::initializer_list<TranCodeEntry> table) {
  if (tran_code == nullptr) return TranCodeNumber::kNone;
  // A linear scan with an exact, case-sensitive comparison; the first matching entry wins.
  for (const TranCodeEntry& entry : table) {
    if (*tran_code == entry.text) return entry.number;
  }
  return TranCodeNumber::kNone;
}

bool Accept(CRequest& request, int tran_code_number, const std::string& card_type) {
  request.m_TranCodeNumber = tran_code_number;
  // The stored name comes from the number, not from the client's TranCode text.
  request.m_TranCodeName = TranCodeName(tran_code_number);
  request.m_CardType = card_type;
  return true;
}

bool ReadPinData(CRequest& request, const CRequest::FieldMap& fields) {
  const std::string* pin_block = FindField(fields, Names::kPINBlock);
  // The PINBlock must be exactly 16 characters long; its content is not checked here.
  if (pin_block == nullptr || pin_block->size() != kPinBlockLength)
    return Refuse(request, StatusCode::kInvalidPINBlock);
  const std::string* dervd_key = FindField(fields, Names::kDervdKey);
  // DervdKey may be 16 to 20 characters long, inclusive.
  if (dervd_key == nullptr || dervd_key->size() < kMinDervdKeyLength ||
      dervd_key->size() > kMaxDervdKeyLength) {
    return Refuse(request, StatusCode::kInvalidDervdKey);
  }
  request.m_PINBlock = *pin_block;
  // A 20-character key keeps its characters 5 to 20.
  request.m_DervdKey = LastChars(*dervd_key, kMinDervdKeyLength);
  return true;
}

void StoreReferences(CRequest& request, const CRequest::FieldMap& fields) {
  // Longer values are cut to their first 16 characters rather than refused.
  if (const std::string* ref_no = FindField(fields, Names::kRefNo)) request.m_RefNo = FirstChars(*ref_no, 16);
  if (const std::string* invoice_no = FindField(fields, Names::kInvoiceNo)) {
    request.m_InvoiceNo = FirstChars(*invoice_no, 16);
  }
}

bool ReadAuthCode(CRequest& request, const CRequest::FieldMap& fields) {
  const std::string* auth_code = FindField(fields, Names::kAuthCode);
  if (auth_code == nullptr) return Refuse(request, StatusCode::kInvalidAuthCode);
  // A longer AuthCode is cut to its first 6 characters and not refused.
  request.m_AuthCode = FirstChars(*auth_code, 6);
  return true;
}

void StoreCardVerification(CRequest& request, const CRequest::FieldMap& fields) {
  if (const std::string* cvv = FindField(fields, Names::kCVVData)) {
    request.m_CVVData = *cvv;
    // The flag records that the field was given, even when its value is empty.
    request.m_CVVGiven = true;
  }
}

void StoreRequestedAuthorize(CRequest& request, const CRequest::FieldMap& fields) {
  const std::string* authorize = FindField(fields, Names::kAuthorize);
  // An Authorize that is not a request amount is ignored silently and causes no refusal.
  if (authorize != nullptr && IsRequestAmount(*authorize))
    request.m_RequestedAuthorize = AmountToDigits(*authorize);
}

std::string KeyedTrack2(const std::string& account, const std::string& mmyy) {
  // For example, mmyy "1225" gives the account, then FS, then "2512".
  return account + ControlChars::kFS + SwapExpiryHalves(mmyy);
}

bool ReadCardData(CRequest& request, const CRequest::FieldMap& fields, CardText& card) {
  // When both Track2 and AcctNo are given, Track2 wins and AcctNo is not read.
  if (const std::string* track2 = FindField(fields, Names::kTrack2)) {
    card.from_track = true;
    request.m_TrackDataGiven = true;
    // The track flags are already set when an over-long Track2 is refused.
    if (track2->size() > kMaxTrack2Length) return Refuse(request, StatusCode::kInvalidTrack2);
    const std::size_t separator = track2->find('=');
    // A Track2 without '=' leaves the account empty, which then fails the minimum length check at
    // the end.
    if (separator != std::string::npos) {
      card.account = track2->substr(0, separator);
      // The expiry is taken only when more than four characters follow the '='. For example,
      // "=2512101" gives "2512".
      if (track2->size() - separator - 1 > 4) card.track_expiry = track2->substr(separator + 1, 4);
    }
  } else {
    const std::string* acct_no = FindField(fields, Names::kAcctNo);
    if (acct_no == nullptr) return Refuse(request, StatusCode::kInvalidAcctNo);
    // A keyed account is cut to 130 characters before it is trimmed.
    card.account = FirstChars(*acct_no, kMaxAccountLength);
  }
  card.account = TrimWhiteSpace(card.account);
  // Only keyed cards need ExpDate, and only its length of 4 is checked here.
  if (!card.from_track) {
    const std::string* exp_date = FindField(fields, Names::kExpDate);
    if (exp_date == nullptr || exp_date->size() != 4) return Refuse(request, StatusCode::kInvalidExpDate);
  }
  // Address is read only together with Zip, and m_AddressGiven is true only for a non-empty Zip.
  if (const std::string* zip = FindField(fields, Names::kZip)) {
    request.m_Zip = FirstChars(*zip, 9);
    request.m_AddressGiven = !request.m_Zip.empty();
    const std::string* address = FindField(fields, Names::kAddress);
    request.m_Address = address == nullptr ? std::string() : FirstChars(*address, 20);
  }
  // The FSA amounts are checked in this order, and the first invalid one sets the status.
  if (!ReadOptionalAmount(request, fields, Names::kFSAPrescription, StatusCode::kInvalidFSAPrescription,
                          request.m_FSAPrescription) ||
      !ReadOptionalAmount(request, fields, Names::kFSAVision, StatusCode::kInvalidFSAVision,
                          request.m_FSAVision) ||
      !ReadOptionalAmount(request, fields, Names::kFSADental, StatusCode::kInvalidFSADental,
                          request.m_FSADental) ||
      !ReadOptionalAmount(request, fields, Names::kFSAClinical, StatusCode::kInvalidFSAClinical,
                          request.m_FSAClinical)) {
    return false;
  }
  // The account length is checked last, so every other card field error is reported before a short
  // account.
  if (card.account.size() < kMinAccountLength) return Refuse(request, StatusCode::kInvalidAcctNo);
  return true;
}

void StoreCardData(CRequest& request, const CRequest::FieldMap& fields, const CardText& card) {
  request.m_AcctNo = card.account;
  if (card.from_track) {
    request.m_Track2 = *FindField(fields, Names::kTrack2);
    // The YYMM taken from the track is stored as MMYY.
    request.m_ExpDate = SwapExpiryHalves(card.track_expiry);
  } else {
    request.m_ExpDate = *FindField(fields, Names::kExpDate);
    // A keyed card's Track2 is built from the stored account and the ExpDate as given.
    request.m_Track2 = KeyedTrack2(request.m_AcctNo, request.m_ExpDate);
  }
}

}  // namespace qel
