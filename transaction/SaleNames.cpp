/*
 * Builds the log's identifying text for a sale, masking the card to its last four characters and
 * zero-padding the store id to six digits.
 */
#include "transaction/SaleNames.h"

#include "foundation/TextHelpers.h"

namespace qel {

std::string ClientRefNumberText(int store_id) { return LastChars("000000" + std::to_string(store_id), 6); }

std::string SaleNamesText(const CRequest& sale) {
  // A timeout reversal reports the stored names of the sale it reverses instead of its own fields.
  if (sale.m_TranCodeNumber == TranCodeNumber::kTimeoutReversal) return sale.m_ReversedSale;
  const std::string& ref_no = sale.m_Reply.m_RefNo.empty() ? sale.m_RefNo : sale.m_Reply.m_RefNo;
  const int account_length = static_cast<int>(sale.m_AcctNo.size());
  return "ClientRefNumber:" + ClientRefNumberText(sale.m_StoreId) + " InvoiceNo:" + sale.m_InvoiceNo +
         " RefNo:" + ref_no + " Acct:XXX..." + SafeMidFrom(sale.m_AcctNo, account_length - 4) +
         " PurchAmt:" + sale.m_Purchase;
}

}  // namespace qel
