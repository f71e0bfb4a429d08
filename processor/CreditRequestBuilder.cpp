/*
 * Writes the shared host request header and then picks the credit body builder by tran code. Also
 * holds the builders of the authorising and stand-alone credit messages. Each builder chains
 * fields onto a CHostFieldWriter over the request's host request text and sets HostResponseKind to
 * credit. The sale and FSA sale store the processing and POS data codes they send, the codes
 * BuildVoidFromAcqRefData later expects back in AcqRefData. WriteSaleElements is the shared sale
 * body, returned open so the EMV sale can append to it.
 */
#include "processor/CreditRequestBuilder.h"

#include "processor/HostFieldBuilders.h"
#include "processor/HostFieldWriter.h"
#include "processor/HostRequestBuilders.h"
#include "processor/HostRequestElements.h"
#include "processor/HostRequestFrame.h"
#include "processor/PosDataCode.h"
#include "processor/ProcessingCode.h"

namespace qel {
namespace {

namespace Tran = TranCodeNumber;

// Number of empty fields that close the balance inquiry after its fixed amount.
constexpr int kBalanceTrailingFields = 6;

// The authorising builders record the codes they send; the reply parser puts them into
// the AcqRefData of the approval.
void RecordCodesSent(CRequest& request, const std::string& processing_code,
                     const std::string& pos_data_code) {
  // Both are overwritten on every call, so a request built twice keeps only the last codes sent.
  request.m_ProcessingCode = processing_code;
  request.m_PosDataCode = pos_data_code;
}

}  // namespace

bool BuildCreditRequest(CRequest& request, const CParamSet& params) {
  // The header goes in before any body, so every builder below appends after it; none of them
  // writes the header itself.
  WriteHostRequestHeader(request, params);
  switch (request.m_TranCodeNumber) {
    case Tran::kCreditReturn:
      return BuildReturn(request, params);
    case Tran::kCreditVoidSale:
      // With AcqRefData the void can reuse the original's codes. Without it there is no original
      // code, so BuildVoid gets an empty code and builds its own.
      if (!request.m_AcqRefData.empty()) return BuildVoidFromAcqRefData(request, params);
      return BuildVoid(request, params, {});
    case Tran::kCreditVoidReturn:
      return BuildVoid(request, params, {});
    case Tran::kCreditVoiceAuth:
      return BuildVoiceAuth(request, params);
    case Tran::kCreditPreAuth:
    case Tran::kCreditAuthOnly:
      return BuildPreAuth(request, params);
    case Tran::kCreditPreAuthCapture:
      return BuildPreAuthCapture(request, params);
    case Tran::kCreditAdjust:
      return BuildAdjust(request, params);
    case Tran::kCreditBalance:
      return BuildBalanceInquiry(request, params);
    case Tran::kFsaSale:
      return BuildFsaSale(request, params);
    case Tran::kReverseFsaSale:
      // Taken even when AcqRefData is empty; that builder falls back to BuildVoid whenever the
      // tokens lack the lengths it needs.
      return BuildVoidFromAcqRefData(request, params);
    default:
      // Any tran code not listed above, including the sale and zero auth, is built as a sale.
      return BuildCreditSale(request, params);
  }
}

CHostFieldWriter WriteSaleElements(CRequest& request, const CParamSet& params,
                                   const std::string& processing_code, const std::string& pos_data_code) {
  // Recorded before any field is written, so the codes stored are exactly the ones passed in here.
  RecordCodesSent(request, processing_code, pos_data_code);
  CHostFieldWriter fields(request.m_Reply.m_HostRequestText, processing_code);
  fields.Add(pos_data_code)
      .Add(request.m_Track2)
      .Add(request.m_Authorize)
      .Add(BuildSecondAmount(request, params))
      .Add(BuildNetworkReference(request))
      .Add(BuildAddressVerification(request))
      .Add(BuildIndustryData(request, params))
      .AddEmpty(3)
      .Add(BuildCvvField(request));
  // Returned without a closing field, so the caller decides how the message ends.
  return fields;
}

bool BuildCreditSale(CRequest& request, const CParamSet& params) {
  const std::string code = BuildProcessingCode(request, params);
  // The partial-authorisation position follows the request's own setting, unlike the return and
  // the voice auth, which always send not allowed.
  WriteSaleElements(request, params, code,
                    WithPartialAuthIfAllowed(request, BuildPosDataCode(request, params)));
  request.m_HostResponseKind = HostResponseKind::kCredit;
  return true;
}

// A pre-authorisation has the fields of a sale; its processing code differs by tran code.
bool BuildPreAuth(CRequest& request, const CParamSet& params) { return BuildCreditSale(request, params); }

bool BuildFsaSale(CRequest& request, const CParamSet& params) {
  const std::string code = BuildProcessingCode(request, params);
  // An FSA sale always marks partial authorisation allowed, whatever the request says. It sends
  // healthcare amounts and VisaAndFsaTags where the sale sends the second amount and the network
  // reference.
  const std::string pos = WithPartialAuthChar(BuildPosDataCode(request, params), PartialAuthChars::kAllowed);
  RecordCodesSent(request, code, pos);
  CHostFieldWriter(request.m_Reply.m_HostRequestText, code)
      .Add(pos)
      .Add(request.m_Track2)
      .Add(request.m_Authorize)
      .Add(BuildHealthcareAmounts(request))
      .Add(VisaAndFsaTags(request, true))
      .Add(BuildAddressVerification(request))
      .Add(BuildIndustryData(request, params))
      .AddEmpty(3)
      .Add(BuildCvvField(request));
  request.m_HostResponseKind = HostResponseKind::kCredit;
  return true;
}

bool BuildReturn(CRequest& request, const CParamSet& params) {
  // Partial authorisation is always marked not allowed. The original date and time follow three
  // empty fields, and the message ends with TrimTrailingSeparators, which the sale does not call.
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(WithPartialAuthChar(BuildPosDataCode(request, params), PartialAuthChars::kNotAllowed))
      .Add(request.m_Track2)
      .Add(request.m_Authorize)
      .Add(BuildSecondAmount(request, params))
      .AddEmpty(3)
      .Add(OriginalDateTime(request))
      .AddEmpty()
      .Add(BuildIndustryData(request, params))
      .AddEmpty(3)
      .TrimTrailingSeparators();
  request.m_HostResponseKind = HostResponseKind::kCredit;
  return true;
}

bool BuildVoiceAuth(CRequest& request, const CParamSet& params) {
  // Same frame as the return, except that request.m_AuthCode goes in the sixth field after the
  // processing code.
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(WithPartialAuthChar(BuildPosDataCode(request, params), PartialAuthChars::kNotAllowed))
      .Add(request.m_Track2)
      .Add(request.m_Authorize)
      .Add(BuildSecondAmount(request, params))
      .AddEmpty()
      .Add(request.m_AuthCode)
      .AddEmpty(2)
      .Add(OriginalDateTime(request))
      .AddEmpty()
      .Add(BuildIndustryData(request, params))
      .AddEmpty(3)
      .TrimTrailingSeparators();
  request.m_HostResponseKind = HostResponseKind::kCredit;
  return true;
}

bool BuildBalanceInquiry(CRequest& request, const CParamSet& params) {
  // The POS data code is sent as built, with no partial-authorisation position set. The fixed
  // kBalanceInquiryAmount goes where the amount would be.
  CHostFieldWriter(request.m_Reply.m_HostRequestText, BuildProcessingCode(request, params))
      .Add(BuildPosDataCode(request, params))
      .Add(request.m_Track2)
      .Add(kBalanceInquiryAmount)
      .AddEmpty(kBalanceTrailingFields);
  request.m_HostResponseKind = HostResponseKind::kCredit;
  return true;
}

}  // namespace qel
