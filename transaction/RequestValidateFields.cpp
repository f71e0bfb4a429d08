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
  return it == fields.end() ? nullptr : &it->second;
}

bool IsRequestAmount(const std::string& amount) {
  return IsValidAmount(amount) && amount.find('-') == std::string::npos;
}

bool Refuse(CRequest& request, int code) {
  request.m_StatusCode = code;
  return false;
}

bool ReadOptionalAmount(CRequest& request, const CRequest::FieldMap& fields, const char* key, int code,
                        std::string& target) {
  const std::string* value = FindField(fields, key);
  if (value == nullptr) return true;
  if (!IsRequestAmount(*value)) return Refuse(request, code);
  target = AmountToDigits(*value);
  return true;
}

bool ReadRequiredAmount(CRequest& request, const CRequest::FieldMap& fields, const char* key, int code,
                        std::string& target) {
  if (FindField(fields, key) == nullptr) return Refuse(request, code);
  return ReadOptionalAmount(request, fields, key, code, target);
}

std::string SumOfAmounts(std::initializer_list<const std::string*> amounts) {
  long long sum = 0;
  for (const std::string* amount : amounts) sum += LeadingNumber(*amount);
  return std::to_string(sum);
}

long long MerchantCategory() {
  return LeadingNumber(
      g_configStore.GetParamSettings().GetParamSet().GetValue(ParamIndex::kMerchantCategory));
}

std::string SwapExpiryHalves(const std::string& expiry) {
  return SafeMid(expiry, 2, 2) + SafeMid(expiry, 0, 2);
}

int LookUpTranCode(const std::string* tranCode, std::initializer_list<TranCodeEntry> table) {
  if (tranCode == nullptr) return TranCodeNumber::kNone;
  for (const TranCodeEntry& entry : table) {
    if (*tranCode == entry.text) return entry.number;
  }
  return TranCodeNumber::kNone;
}

bool Accept(CRequest& request, int tranCodeNumber, const std::string& cardType) {
  request.m_TranCodeNumber = tranCodeNumber;
  request.m_TranCodeName = TranCodeName(tranCodeNumber);
  request.m_CardType = cardType;
  return true;
}

bool ReadPinData(CRequest& request, const CRequest::FieldMap& fields) {
  const std::string* pinBlock = FindField(fields, Names::kPINBlock);
  if (pinBlock == nullptr || pinBlock->size() != kPinBlockLength)
    return Refuse(request, StatusCode::kInvalidPINBlock);
  const std::string* dervdKey = FindField(fields, Names::kDervdKey);
  if (dervdKey == nullptr || dervdKey->size() < kMinDervdKeyLength || dervdKey->size() > kMaxDervdKeyLength) {
    return Refuse(request, StatusCode::kInvalidDervdKey);
  }
  request.m_PINBlock = *pinBlock;
  request.m_DervdKey = LastChars(*dervdKey, kMinDervdKeyLength);
  return true;
}

void StoreReferences(CRequest& request, const CRequest::FieldMap& fields) {
  if (const std::string* refNo = FindField(fields, Names::kRefNo)) request.m_RefNo = FirstChars(*refNo, 16);
  if (const std::string* invoiceNo = FindField(fields, Names::kInvoiceNo)) {
    request.m_InvoiceNo = FirstChars(*invoiceNo, 16);
  }
}

bool ReadAuthCode(CRequest& request, const CRequest::FieldMap& fields) {
  const std::string* authCode = FindField(fields, Names::kAuthCode);
  if (authCode == nullptr) return Refuse(request, StatusCode::kInvalidAuthCode);
  request.m_AuthCode = FirstChars(*authCode, 6);
  return true;
}

void StoreCardVerification(CRequest& request, const CRequest::FieldMap& fields) {
  if (const std::string* cvv = FindField(fields, Names::kCVVData)) {
    request.m_CVVData = *cvv;
    request.m_CVVGiven = true;
  }
}

void StoreRequestedAuthorize(CRequest& request, const CRequest::FieldMap& fields) {
  const std::string* authorize = FindField(fields, Names::kAuthorize);
  if (authorize != nullptr && IsRequestAmount(*authorize))
    request.m_RequestedAuthorize = AmountToDigits(*authorize);
}

std::string KeyedTrack2(const std::string& account, const std::string& mmyy) {
  return account + ControlChars::kFS + SwapExpiryHalves(mmyy);
}

bool ReadCardData(CRequest& request, const CRequest::FieldMap& fields, CardText& card) {
  if (const std::string* track2 = FindField(fields, Names::kTrack2)) {
    card.fromTrack = true;
    request.m_TrackDataGiven = true;
    if (track2->size() > kMaxTrack2Length) return Refuse(request, StatusCode::kInvalidTrack2);
    const std::size_t separator = track2->find('=');
    if (separator != std::string::npos) {
      card.account = track2->substr(0, separator);
      if (track2->size() - separator - 1 > 4) card.trackExpiry = track2->substr(separator + 1, 4);
    }
  } else {
    const std::string* acctNo = FindField(fields, Names::kAcctNo);
    if (acctNo == nullptr) return Refuse(request, StatusCode::kInvalidAcctNo);
    card.account = FirstChars(*acctNo, kMaxAccountLength);
  }
  card.account = TrimWhiteSpace(card.account);
  if (!card.fromTrack) {
    const std::string* expDate = FindField(fields, Names::kExpDate);
    if (expDate == nullptr || expDate->size() != 4) return Refuse(request, StatusCode::kInvalidExpDate);
  }
  if (const std::string* zip = FindField(fields, Names::kZip)) {
    request.m_Zip = FirstChars(*zip, 9);
    request.m_AddressGiven = !request.m_Zip.empty();
    const std::string* address = FindField(fields, Names::kAddress);
    request.m_Address = address == nullptr ? std::string() : FirstChars(*address, 20);
  }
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
  if (card.account.size() < kMinAccountLength) return Refuse(request, StatusCode::kInvalidAcctNo);
  return true;
}

void StoreCardData(CRequest& request, const CRequest::FieldMap& fields, const CardText& card) {
  request.m_AcctNo = card.account;
  if (card.fromTrack) {
    request.m_Track2 = *FindField(fields, Names::kTrack2);
    request.m_ExpDate = SwapExpiryHalves(card.trackExpiry);
  } else {
    request.m_ExpDate = *FindField(fields, Names::kExpDate);
    request.m_Track2 = KeyedTrack2(request.m_AcctNo, request.m_ExpDate);
  }
}

}  // namespace qel
