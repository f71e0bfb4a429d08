/*
 * Validates an Admin request: its TranCode must map to one of five admin tran code numbers. A
 * BatchClose must also carry a non-empty BatchNo and BatchItemCount, and its batch counts and
 * amounts are then copied into m_BatchTotals. The number and its name are stored only when every
 * check passes.
 */
#include "foundation/SharedConstants.h"
#include "transaction/Request.h"
#include "transaction/RequestValidateFields.h"
#include "transaction/StatusCodes.h"
#include "transaction/TranCodeHelpers.h"

namespace qel {
namespace {

namespace Names = SharedConstants::XmlFieldNames;
namespace Admin = SharedConstants::AdminTranCodes;

// A BatchClose key that must be present and not empty; kept as sent.
bool ReadBatchKey(CRequest& request, const CRequest::FieldMap& fields, const char* key, int code,
                  std::string& target) {
  const std::string* value = FindField(fields, key);
  if (value != nullptr) target = *value;
  // The value is stored even when it is empty, before the refusal. An absent or empty value gives
  // the result of Refuse with the caller's code.
  return value != nullptr && !value->empty() ? true : Refuse(request, code);
}

void StoreBatchTotals(CBatchTotals& totals, const CRequest::FieldMap& fields) {
  // Counts are kept as sent, while amounts go through AmountToDigits. A key that is absent leaves
  // its total unchanged.
  const auto count = [&fields](const char* key, std::string& target) {
    if (const std::string* value = FindField(fields, key)) target = *value;
  };
  const auto amount = [&fields](const char* key, std::string& target) {
    if (const std::string* value = FindField(fields, key)) target = AmountToDigits(*value);
  };
  count(Names::kCreditPurchaseCount, totals.m_CreditPurchaseCount);
  count(Names::kCreditReturnCount, totals.m_CreditReturnCount);
  count(Names::kDebitPurchaseCount, totals.m_DebitPurchaseCount);
  count(Names::kDebitReturnCount, totals.m_DebitReturnCount);
  amount(Names::kCreditPurchaseAmount, totals.m_CreditPurchaseAmount);
  amount(Names::kCreditReturnAmount, totals.m_CreditReturnAmount);
  amount(Names::kDebitPurchaseAmount, totals.m_DebitPurchaseAmount);
  amount(Names::kDebitReturnAmount, totals.m_DebitReturnAmount);
}

}  // namespace

bool CRequest::ValidateAdmin(const FieldMap& fields) {
  const int number = LookUpTranCode(FindField(fields, Names::kTranCode),
                                    {{Admin::kBatchSummary, TranCodeNumber::kBatchSummary},
                                     {Admin::kBatchClose, TranCodeNumber::kBatchClose},
                                     {Admin::kEMVParamDownload, TranCodeNumber::kEmvParamDownload},
                                     {Admin::kGetSorvaneParms, TranCodeNumber::kGetSorvaneParms},
                                     {Admin::kServerVersion, TranCodeNumber::kServerVersion}});
  if (number == TranCodeNumber::kNone) return Refuse(*this, StatusCode::kInvalidTranCode);
  if (number == TranCodeNumber::kBatchClose) {
    // BatchItemCount is checked only after BatchNo passes, so a request missing both is refused
    // with kInvalidBatchNo.
    if (!ReadBatchKey(*this, fields, Names::kBatchNo, StatusCode::kInvalidBatchNo, m_BatchTotals.m_BatchNo) ||
        !ReadBatchKey(*this, fields, Names::kBatchItemCount, StatusCode::kInvalidBatchItemCount,
                      m_BatchTotals.m_BatchItemCount)) {
      return false;
    }
    StoreBatchTotals(m_BatchTotals, fields);
  }
  m_TranCodeNumber = number;
  m_TranCodeName = TranCodeName(number);
  return true;
}

}  // namespace qel
