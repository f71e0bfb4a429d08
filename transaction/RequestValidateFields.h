#pragma once

#include <initializer_list>
#include <string>

#include "transaction/Request.h"

// Pieces the request parser and the validators share: the intake status codes, field
// look-ups, the request amount rule and the card data steps common to Credit and
// EMVCredit. Stateless helpers on a caller's CRequest; one thread per request.
namespace qel {

// Status codes raised at intake: the frame, the decryption, the common keys and the
// field errors.
namespace IntakeStatus {
inline constexpr int kWeakEncryption = 4004;
inline constexpr int kClearText = 4005;
inline constexpr int kOldClient = 4006;
inline constexpr int kUnrecognisedFormat = 4010;
inline constexpr int kDecryptFailed = 4011;
inline constexpr int kBadCheckDigit = 4017;
inline constexpr int kMerchantIdMissing = 4018;
inline constexpr int kTStreamMissing = 4019;
inline constexpr int kNotRestaurant = 4021;
inline constexpr int kInvoiceNoMissing = 4022;
inline constexpr int kRefNoMissing = 4023;
inline constexpr int kEmvCardTypeOther = 4040;
inline constexpr int kClientIdMissing = 4201;
inline constexpr int kPassed = 1003;
inline constexpr int kTranType = 100201;
inline constexpr int kAcctNo = 100204;
inline constexpr int kExpDate = 100205;
inline constexpr int kAuthCode = 100206;
inline constexpr int kVoidRefNo = 100207;
inline constexpr int kAuthorize = 100208;
inline constexpr int kCashBack = 100209;
inline constexpr int kGratuity = 100210;
inline constexpr int kPurchase = 100211;
inline constexpr int kTrack2 = 100212;
inline constexpr int kPINBlock = 100213;
inline constexpr int kDervdKey = 100214;
inline constexpr int kTranCode = 100219;
inline constexpr int kMultiMerchantId = 100220;
inline constexpr int kTStream = 100221;
inline constexpr int kBatchNo = 100222;
inline constexpr int kBatchItemCount = 100223;
inline constexpr int kEbtCardType = 100228;
inline constexpr int kVoucherNo = 100229;
inline constexpr int kTax = 100230;
inline constexpr int kEmvEntrySource = 100245;
inline constexpr int kOriginalTranCode = 100246;
inline constexpr int kFSAPrescription = 100248;
inline constexpr int kFSAVision = 100249;
inline constexpr int kFSADental = 100250;
inline constexpr int kFSAClinical = 100251;
inline constexpr int kEncryptedFormat = 100252;
inline constexpr int kEncryptedBlock = 100254;
inline constexpr int kEncryptedKey = 100255;
}  // namespace IntakeStatus

// Longest Track2 text a request may carry, and the bounds of an account text.
inline constexpr std::size_t kMaxTrack2Length = 37;
inline constexpr std::size_t kMinAccountLength = 8;
inline constexpr std::size_t kMaxAccountLength = 130;

inline constexpr std::size_t kPinBlockLength = 16;
inline constexpr std::size_t kMinDervdKeyLength = 16;  // also the part of it that is kept
inline constexpr std::size_t kMaxDervdKeyLength = 20;

// The value of key, or null when the request has no such field.
const std::string* FindField(const CRequest::FieldMap& fields, const char* key);

// A valid amount (IsValidAmount) that carries no sign: a request amount is never negative.
bool IsRequestAmount(const std::string& amount);

// Fails the request with code: sets the status code and answers false.
bool Refuse(CRequest& request, int code);

// An amount field that may be absent: when present it must be a request amount (else the
// request fails with code) and goes into target as digits.
bool ReadOptionalAmount(CRequest& request, const CRequest::FieldMap& fields, const char* key, int code,
                        std::string& target);
// The same for a field that must be present (missing also fails with code).
bool ReadRequiredAmount(CRequest& request, const CRequest::FieldMap& fields, const char* key, int code,
                        std::string& target);

// "%d" of the sum of the leading integers of digit texts (an empty text counts 0).
std::string SumOfAmounts(std::initializer_list<const std::string*> amounts);

// The leading decimal number of a text; 0 when it starts with no digit.
long long LeadingNumber(const std::string& text);

// The merchant category of the current merchant settings.
long long MerchantCategory();

// The first or the last count characters of text (all of it when shorter).
std::string FirstChars(const std::string& text, std::size_t count);
std::string LastChars(const std::string& text, std::size_t count);

// The two halves of a four-character expiry swapped (YYMM <-> MMYY).
std::string SwapExpiryHalves(const std::string& expiry);

// The card data a Credit or EMVCredit request gave, before it is stored.
struct CardText {
  bool fromTrack = false;
  std::string account;     // trimmed
  std::string trackExpiry; // YYMM from the Track2, when one follows its '='
};

// Track2 or AcctNo with ExpDate, Zip and Address, the four FSA amounts and the account
// length (the card data steps of Credit and EMVCredit, in their order).
bool ReadCardData(CRequest& request, const CRequest::FieldMap& fields, CardText& card);

// AcctNo, ExpDate and the record's Track2 from the card data read before.
void StoreCardData(CRequest& request, const CRequest::FieldMap& fields, const CardText& card);

// One accepted TranCode value of a validator and its tran code number.
struct TranCodeEntry {
  const char* text;
  int number;
};
// The number of the request's TranCode in table; 0 when it is missing or not in it.
int LookUpTranCode(const std::string* tranCode, std::initializer_list<TranCodeEntry> table);

// Passes the request: its tran code number, TranCode name and card type. Always true.
bool Accept(CRequest& request, int tranCodeNumber, const std::string& cardType);

// PINBlock of exactly 16 characters and DervdKey of 16 to 20, both required; the last 16
// characters of DervdKey are kept.
bool ReadPinData(CRequest& request, const CRequest::FieldMap& fields);

// AuthCode required; its first 6 characters are kept.
bool ReadAuthCode(CRequest& request, const CRequest::FieldMap& fields);

// RefNo and InvoiceNo, each when present: their first 16 characters.
void StoreReferences(CRequest& request, const CRequest::FieldMap& fields);

// CVVData when present, with the card verification flag.
void StoreCardVerification(CRequest& request, const CRequest::FieldMap& fields);

// The client's own Authorize, kept as digits when it is a request amount.
void StoreRequestedAuthorize(CRequest& request, const CRequest::FieldMap& fields);

// The record's Track2 for a keyed card: the account number, FS, the expiry as YYMM.
std::string KeyedTrack2(const std::string& account, const std::string& mmyy);

}  // namespace qel
