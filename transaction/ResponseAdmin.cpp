/*
 * Builds the admin part of an answer document. Every answer starts with MerchantID and OperatorID
 * rows. Batch close and batch summary then add a block of batch totals named after their tran
 * code. An EMV parameter download adds a block with the numbered key and record elements followed
 * by date, time, reference and sequence rows. Any other admin answer ends after the two opening
 * rows. Rows are indented by two tabs inside a block indented by one.
 */
#include <string>

#include "foundation/SharedConstants.h"
#include "transaction/Request.h"
#include "transaction/ResponseEmvElements.h"
#include "transaction/XmlElement.h"

namespace qel {
namespace {

namespace Names = SharedConstants::XmlFieldNames;
constexpr char kRow[] = "\t\t";

// A row written even when its value is empty.
std::string KeptRow(const std::string& name, const std::string& value) {
  return kRow + BuildRawXmlElement(name, EscapeXmlText(value), true);
}

// Close and summary share the same rows; only the close adds ControlNo.
std::string BatchRows(const CAdminReply& admin, bool close) {
  std::string rows = BuildXmlLine(kRow, "TranDate", admin.m_TranDate) +
                     BuildXmlLine(kRow, "TranTime", admin.m_TranTime) +
                     BuildXmlLine(kRow, Names::kBatchNo, admin.m_BatchNo) +
                     BuildXmlLine(kRow, Names::kBatchItemCount, admin.m_BatchItemCount) +
                     BuildXmlLine(kRow, "NetBatchTotal", admin.m_NetBatchTotal) +
                     BuildXmlLine(kRow, Names::kCreditPurchaseCount, admin.m_CreditPurchaseCount) +
                     BuildXmlLine(kRow, Names::kCreditPurchaseAmount, admin.m_CreditPurchaseAmount) +
                     BuildXmlLine(kRow, Names::kCreditReturnCount, admin.m_CreditReturnCount) +
                     BuildXmlLine(kRow, Names::kCreditReturnAmount, admin.m_CreditReturnAmount) +
                     BuildXmlLine(kRow, Names::kDebitPurchaseCount, admin.m_DebitPurchaseCount) +
                     BuildXmlLine(kRow, Names::kDebitPurchaseAmount, admin.m_DebitPurchaseAmount) +
                     BuildXmlLine(kRow, Names::kDebitReturnCount, admin.m_DebitReturnCount) +
                     BuildXmlLine(kRow, Names::kDebitReturnAmount, admin.m_DebitReturnAmount);
  if (close) rows += BuildXmlLine(kRow, "ControlNo", admin.m_ControlNo);
  return rows;
}

}  // namespace

// The EMV parameter set is rendered as the record holds it: the processor side loads the
// built-in tables into it (and writes the report) around the call.
std::string CRequest::BuildAdminResponse() const {
  const CAdminReply& admin = m_Reply.m_AdminReply;
  const bool close = m_TranCodeNumber == TranCodeNumber::kBatchClose;
  // Only the batch close writes MerchantID through KeptRow; every other admin answer uses
  // BuildXmlLine.
  std::string text = close ? KeptRow(Names::kMerchantID, m_MerchantID)
                           : BuildXmlLine(kRow, Names::kMerchantID, m_MerchantID);
  text += BuildXmlLine(kRow, Names::kOperatorID, m_OperatorID);
  // The block's element name follows the tran code, so the same batch rows appear under a
  // BatchClose or a BatchSummary block.
  if (close || m_TranCodeNumber == TranCodeNumber::kBatchSummary) {
    return text + BuildXmlBlock("\t",
                                close ? SharedConstants::AdminTranCodes::kBatchClose
                                      : SharedConstants::AdminTranCodes::kBatchSummary,
                                BatchRows(admin, close));
  }
  // The parameter download is chosen by the host response kind, not by the tran code. Its
  // SequenceNo row is written through KeptRow, even when empty.
  if (m_HostResponseKind == HostResponseKind::kEmvParamDownload) {
    const std::string body =
        BuildEmvParameterElements(m_Reply.m_EmvParameters) +
        BuildXmlLine(kRow, "TranDate", admin.m_TranDate) + BuildXmlLine(kRow, "TranTime", admin.m_TranTime) +
        BuildXmlLine(kRow, Names::kRefNo, admin.m_RefNo) + KeptRow("SequenceNo", m_SequenceNo);
    return text + BuildXmlBlock("\t", SharedConstants::AdminTranCodes::kEMVParamDownload, body);
  }
  return text;
}

}  // namespace qel
