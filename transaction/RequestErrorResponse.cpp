#include <string>

#include "foundation/SharedConstants.h"
#include "transaction/CmdResponse.h"
#include "transaction/Request.h"
#include "transaction/StatusCodes.h"
#include "transaction/XmlElement.h"

namespace qel {
namespace {

// The EMV tran codes whose time-out tells the client to reverse (not 159 or 160).
bool MustReverseOnTimeout(std::int32_t tran_code) {
  switch (tran_code) {
    case TranCodeNumber::kEmvSale:
    case TranCodeNumber::kEmvReturn:
    case TranCodeNumber::kEmvVoidSale:
    case TranCodeNumber::kEmvVoidReturn:
    case TranCodeNumber::kEmvVoiceAuth:
    case TranCodeNumber::kEmvZeroAuth:
    case TranCodeNumber::kEmvChipOverrideSale:
    case TranCodeNumber::kEmvTimeoutReversal:
      return true;
    default:
      return false;
  }
}

// RevStatus and the AcqRefData of what was sent ("|pos|||processing"); the closing tag of
// CmdResponse follows the last element on the same line.
std::string TimeoutReversalElements(const CRequest& request) {
  const std::string acq_ref_data = "|" + request.m_PosDataCode + "|||" + request.m_ProcessingCode;
  return "\t\t" + BuildXmlElement("RevStatus", "MustReverse", true) + "\t\t" +
         BuildXmlElement(SharedConstants::XmlFieldNames::kAcqRefData, acq_ref_data, false);
}

}  // namespace

std::string CRequest::BuildErrorResponse() {
  const StatusMessage status = ResolveStatus(m_StatusCode, m_Reply.m_HostErrorText);
  m_StatusCode = status.m_Code;
  m_ErrorText = status.m_Text;
  const bool extras =
      m_StatusCode == StatusCode::kTimeoutOnResponse && MustReverseOnTimeout(m_TranCodeNumber);
  CCmdResponse response;
  const std::string document =
      response.BuildDocument(m_StatusCode, "E", EscapeXmlText(m_ErrorText), m_UserTraceData,
                             extras ? TimeoutReversalElements(*this) : std::string());
  return FinishResponse(document);
}

}  // namespace qel
