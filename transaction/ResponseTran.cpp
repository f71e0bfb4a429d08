/*
 * Builds the TranResponse block of a transaction answer from the request record and its host
 * reply. For certain tran codes it first fills a blank reply AuthCode or RefNo from the request
 * and trims reply fields. These changes are written into m_Reply itself. It then writes
 * identifying rows with the account and expiry masked, an optional VoucherNo and CaptureStatus,
 * the result rows, a nested Amount block and AcqRefData.
 */
#include <string>

#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "transaction/Request.h"
#include "transaction/ResponseMasking.h"
#include "transaction/XmlElement.h"

namespace qel {
namespace {

namespace Names = SharedConstants::XmlFieldNames;
constexpr char kRow[] = "\t\t";
// Amount rows sit one level deeper, inside the Amount block.
constexpr char kAmountRow[] = "\t\t\t";

void FillIfBlank(std::string& reply_value, const std::string& request_value) {
  // A value of only blanks counts as blank; a non-blank reply value is never replaced.
  if (TrimTrailingWhiteSpace(reply_value).empty()) reply_value = request_value;
}

// An amount row when the amount is there; its value in the form with a point.
std::string AmountRow(const std::string& name, const std::string& digits) {
  // An empty amount produces no row at all. Present amounts are turned from digits into their form
  // with a point.
  return digits.empty() ? std::string() : BuildXmlLine(kAmountRow, name, NormaliseAmount(digits));
}

bool IsCaptureReported(std::int32_t tran_code) {
  // These four tran codes never get a CaptureStatus row.
  return tran_code != TranCodeNumber::kCreditPreAuth && tran_code != TranCodeNumber::kCreditAuthOnly &&
         tran_code != TranCodeNumber::kCreditBalance && tran_code != TranCodeNumber::kCreditZeroAuth;
}

}  // namespace

std::string CRequest::AccountTypeText() const {
  namespace Codes = SharedConstants::HostCodesB;
  namespace AccountTypes = SharedConstants::DebitAccountTypes;
  // Any other selection code gives an empty text.
  if (m_SelectionCode == Codes::k20) return AccountTypes::kChecking;
  if (m_SelectionCode == Codes::k10) return AccountTypes::kSavings;
  return {};
}

std::string CRequest::BuildTranResponse() {
  CRequestReply& reply = m_Reply;
  switch (m_TranCodeNumber) {
    case TranCodeNumber::kCreditVoiceAuth:
    case TranCodeNumber::kCreditPreAuthCapture:
    case TranCodeNumber::kFoodstampVoucher:
    case TranCodeNumber::kFoodstampVoucherReturn:
      FillIfBlank(reply.m_AuthCode, m_AuthCode);
      break;
    case TranCodeNumber::kReverseFsaSale:
      FillIfBlank(reply.m_AuthCode, m_AuthCode);
      FillIfBlank(reply.m_RefNo, m_RefNo);
      break;
    case TranCodeNumber::kCreditPreAuth:
      FillIfBlank(reply.m_RefNo, m_RefNo);
      break;
    default:
      break;
  }
  // Trimming comes after the filling, so a value copied from the request is trimmed too.
  reply.m_AuthCode = TrimTrailingWhiteSpace(reply.m_AuthCode);
  reply.m_AVSResult = TrimTrailingWhiteSpace(reply.m_AVSResult);

  const bool voucher = m_TranCodeNumber == TranCodeNumber::kFoodstampVoucher ||
                       m_TranCodeNumber == TranCodeNumber::kFoodstampVoucherReturn;
  std::string rows = BuildXmlLine(kRow, Names::kMerchantID, m_MerchantID) +
                     BuildXmlLine(kRow, Names::kAcctNo, MaskAccountNumber(m_AcctNo)) +
                     BuildXmlLine(kRow, Names::kExpDate, MaskAll(m_ExpDate)) +
                     BuildXmlLine(kRow, Names::kCardType, m_CardType) +
                     BuildXmlLine(kRow, Names::kSelection, AccountTypeText()) +
                     BuildXmlLine(kRow, Names::kTranCode, m_TranCodeName) +
                     BuildXmlLine(kRow, Names::kAuthCode, reply.m_AuthCode);
  if (voucher) rows += BuildXmlLine(kRow, Names::kVoucherNo, m_VoucherNo);
  // CaptureStatus appears only on approved answers whose tran code reports capture.
  if (reply.m_Approved && IsCaptureReported(m_TranCodeNumber)) {
    rows += BuildXmlLine(kRow, "CaptureStatus", reply.m_Captured ? "Captured" : "NotCaptured");
  }
  rows +=
      BuildXmlLine(kRow, "TranDate", reply.m_TranDate) + BuildXmlLine(kRow, "TranTime", reply.m_TranTime) +
      BuildXmlLine(kRow, Names::kRefNo, reply.m_RefNo) + BuildXmlLine(kRow, Names::kInvoiceNo, m_InvoiceNo) +
      BuildXmlLine(kRow, "AVSResult", reply.m_AVSResult) +
      BuildXmlLine(kRow, "CVVResult", reply.m_CVVResult) +
      BuildXmlLine(kRow, "EMVResult", reply.m_EMVResult) +
      BuildXmlLine(kRow, Names::kOperatorID, m_OperatorID) + BuildXmlLine(kRow, Names::kMemo, m_Memo);

  std::string amounts = AmountRow(Names::kPurchase, m_Purchase) + AmountRow(Names::kAuthorize, m_Authorize);
  // Gratuity is listed only for credit and debit host responses.
  if (m_HostResponseKind == HostResponseKind::kCredit || m_HostResponseKind == HostResponseKind::kDebit) {
    amounts += AmountRow(Names::kGratuity, m_Gratuity);
  }
  // This Balance row takes reply.m_Balance as it is, without normalising it.
  amounts += AmountRow(Names::kCashBack, m_CashBack) + BuildXmlLine(kAmountRow, "Balance", reply.m_Balance);
  if (m_TranCodeNumber == TranCodeNumber::kCreditBalance) {
    // A credit balance inquiry adds a second Balance row, normalised from m_CreditBalance.
    amounts += AmountRow("Balance", reply.m_CreditBalance);
  }
  rows += BuildXmlBlock(kRow, "Amount", amounts);

  rows += BuildXmlLine(kRow, Names::kAcqRefData, BlanksToUnderscores(reply.m_AcqRefData));
  return BuildXmlBlock("\t", "TranResponse", rows);
}

}  // namespace qel
