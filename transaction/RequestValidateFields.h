#pragma once

#include <initializer_list>
#include <string>

#include "transaction/Request.h"

// Pieces the request parser and the validators share: field look-ups, the request
// amount rule and the card data steps common to Credit and EMVCredit. Stateless
// helpers on a caller's CRequest; one thread per request.
namespace qel {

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
[[nodiscard]] bool ReadOptionalAmount(CRequest& request, const CRequest::FieldMap& fields, const char* key,
                                      int code, std::string& target);
// The same for a field that must be present (missing also fails with code).
[[nodiscard]] bool ReadRequiredAmount(CRequest& request, const CRequest::FieldMap& fields, const char* key,
                                      int code, std::string& target);

// "%d" of the sum of the leading integers of digit texts (an empty text counts 0).
std::string SumOfAmounts(std::initializer_list<const std::string*> amounts);

// The merchant category of the current merchant settings.
long long MerchantCategory();

// The two halves of a four-character expiry swapped (YYMM <-> MMYY).
std::string SwapExpiryHalves(const std::string& expiry);

// The card data a Credit or EMVCredit request gave, before it is stored.
struct CardText {
  bool from_track = false;
  std::string account;       // trimmed
  std::string track_expiry;  // YYMM from the Track2, when one follows its '='
};

// Track2 or AcctNo with ExpDate, Zip and Address, the four FSA amounts and the account
// length (the card data steps of Credit and EMVCredit, in their order).
[[nodiscard]] bool ReadCardData(CRequest& request, const CRequest::FieldMap& fields, CardText& card);

// AcctNo, ExpDate and the record's Track2 from the card data read before.
void StoreCardData(CRequest& request, const CRequest::FieldMap& fields, const CardText& card);

// One accepted TranCode value of a validator and its tran code number.
struct TranCodeEntry {
  const char* text;
  int number;
};
// The number of the request's TranCode in table; 0 when it is missing or not in it.
int LookUpTranCode(const std::string* tran_code, std::initializer_list<TranCodeEntry> table);

// Passes the request: its tran code number, TranCode name and card type. Always true.
[[nodiscard]] bool Accept(CRequest& request, int tran_code_number, const std::string& card_type);

// PINBlock of exactly 16 characters and DervdKey of 16 to 20, both required; the last 16
// characters of DervdKey are kept.
[[nodiscard]] bool ReadPinData(CRequest& request, const CRequest::FieldMap& fields);

// AuthCode required; its first 6 characters are kept.
[[nodiscard]] bool ReadAuthCode(CRequest& request, const CRequest::FieldMap& fields);

// RefNo and InvoiceNo, each when present: their first 16 characters.
void StoreReferences(CRequest& request, const CRequest::FieldMap& fields);

// CVVData when present, with the card verification flag.
void StoreCardVerification(CRequest& request, const CRequest::FieldMap& fields);

// The client's own Authorize, kept as digits when it is a request amount.
void StoreRequestedAuthorize(CRequest& request, const CRequest::FieldMap& fields);

// The record's Track2 for a keyed card: the account number, FS, the expiry as YYMM.
std::string KeyedTrack2(const std::string& account, const std::string& mmyy);

}  // namespace qel
