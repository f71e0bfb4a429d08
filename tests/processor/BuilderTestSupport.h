#pragma once

#include <initializer_list>
#include <string>

#include "foundation/ParamIndex.h"
#include "foundation/ParamSet.h"
#include "tests/processor/ProcessorTestParams.h"
#include "transaction/Request.h"

// Requests and settings the host request builder tests start from: store id 42, acquirer
// BIN 123456 and merchant id 4445550001, so every message opens with kHeader; and the host
// messages written as their fields. Plain values and functions; any thread may use them.
namespace qel::test {

// The fields joined with FS, as the host messages carry them. A message that ends with an FS
// has an empty last field.
inline std::string HostFields(std::initializer_list<std::string> fields) {
  std::string text;
  const char* separator = "";
  for (const std::string& field : fields) {
    text += separator;
    text += field;
    separator = "\x1c";
  }
  return text;
}

// The opening of a request message: "*02" and the store id twice, the BIN and the merchant id
// field, then "D1C", which the processing code follows directly.
inline std::string HeaderFor(const std::string& merchant_field) {
  return HostFields({"*02000042000042", "123456" + merchant_field, "D1C"});
}

inline const std::string kHeader = HeaderFor("4445550001");

constexpr char kVisa[] = "4111111111111111";
constexpr char kMasterCard[] = "5454545454545454";

// Merchant category "0" is retail, "1" restaurant, "3" lodging; emv_support "1" turns EMV on.
inline CParamSet BuilderParams(const std::string& category = "0", const std::string& emv_support = "0",
                               const std::string& disable_duplicate_check = "N") {
  return MakeParams({{ParamIndex::kAcquirerBin, "123456"},
                     {ParamIndex::kMerchantCategory, category},
                     {ParamIndex::kEmvSupport, emv_support},
                     {ParamIndex::kDisableHostDuplicateCheck, disable_duplicate_check}});
}

// A request of the store without a card, as a batch request comes.
inline CRequest StoreRequest(int tran_code) {
  CRequest request;
  request.m_TranCodeNumber = tran_code;
  request.m_StoreId = 42;
  request.m_MerchantID = "4445550001";
  return request;
}

// An MMYY expiry as the track data carries it: YYMM.
inline std::string TrackExpiry(const std::string& expiry) { return expiry.substr(2) + expiry.substr(0, 2); }

// A keyed card with the expiry given as MMYY (December 2029 unless said) and an amount of 10.00.
inline CRequest KeyedCard(int tran_code, const std::string& card_type, const std::string& acct_no,
                          const std::string& expiry = "1229") {
  CRequest request = StoreRequest(tran_code);
  request.m_CardType = card_type;
  request.m_AcctNo = acct_no;
  request.m_ExpDate = expiry;
  request.m_Track2 = HostFields({acct_no, TrackExpiry(expiry)});
  request.m_Authorize = "1000";
  return request;
}

// The same card swiped: the track 2 data instead of the keyed form.
inline CRequest SwipedCard(int tran_code, const std::string& card_type, const std::string& acct_no,
                           const std::string& expiry = "1229") {
  CRequest request = KeyedCard(tran_code, card_type, acct_no, expiry);
  request.m_Track2 = acct_no + "=" + TrackExpiry(expiry) + "101";
  request.m_TrackDataGiven = true;
  return request;
}

}  // namespace qel::test
