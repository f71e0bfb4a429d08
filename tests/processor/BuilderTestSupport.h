#pragma once

#include <string>

#include "foundation/ParamIndex.h"
#include "foundation/ParamSet.h"
#include "tests/processor/ProcessorTestParams.h"
#include "transaction/Request.h"

// Requests and settings the host request builder tests start from: store id 42, acquirer
// BIN 123456 and merchant id 4445550001, so every message opens with kHeader.
namespace qel::test {

// "*02", the store id twice, FS, BIN and merchant id, FS, "D1C".
inline const std::string kHeader =
    "*02000042000042\x1c"
    "1234564445550001\x1c"
    "D1C";

inline CParamSet BuilderParams(const std::string& category = "0", const std::string& emvSupport = "0",
                               const std::string& disableDuplicateCheck = "N") {
  return MakeParams({{ParamIndex::kAcquirerBin, "123456"},
                     {ParamIndex::kMerchantCategory, category},
                     {ParamIndex::kEmvSupport, emvSupport},
                     {ParamIndex::kDisableHostDuplicateCheck, disableDuplicateCheck}});
}

// A keyed card with expiry December 2029 and an amount of 10.00.
inline CRequest KeyedCard(int tranCode, const std::string& cardType, const std::string& acctNo) {
  CRequest request;
  request.m_TranCodeNumber = tranCode;
  request.m_StoreId = 42;
  request.m_MerchantID = "4445550001";
  request.m_CardType = cardType;
  request.m_AcctNo = acctNo;
  request.m_ExpDate = "1229";
  request.m_Track2 = acctNo +
                     "\x1c"
                     "2912";
  request.m_Authorize = "1000";
  return request;
}

// The same card swiped: the track 2 data instead of the keyed form.
inline CRequest SwipedCard(int tranCode, const std::string& cardType, const std::string& acctNo) {
  CRequest request = KeyedCard(tranCode, cardType, acctNo);
  request.m_Track2 = acctNo + "=2912101";
  request.m_TrackDataGiven = true;
  return request;
}

}  // namespace qel::test
