/*
 * Turns a built document into the text sent to the client and keeps it in m_FinishedResponse.
 * Clear mode wraps the given document. Encrypted mode ignores the argument: it builds its own
 * RStream from the record, logs it and encrypts it. If encryption fails, the request falls back to
 * a clear error document and is switched to clear mode.
 */
#include <string>

#include "foundation/Logger.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "transaction/CmdResponse.h"
#include "transaction/Request.h"
#include "transaction/StatusCodes.h"
#include "transaction/XmlElement.h"

namespace qel {

std::string CRequest::FinishResponse(const std::string& document) {
  // For any other mode, m_FinishedResponse is not touched and its earlier value is returned.
  if (m_RequestMode == RequestMode::kClear) {
    m_FinishedResponse = WrapClientReply(document, false);
  } else if (m_RequestMode == RequestMode::kEncrypted) {
    const std::string clear_document = BuildRStream();
    Log(GetLogger(), "Response Built [%s] for %s", clear_document.c_str(), m_ClientAddress.c_str());
    m_FinishedResponse = FrameEncrypted(clear_document);
  }
  return m_FinishedResponse;
}

std::string CRequest::FrameEncrypted(const std::string& clear_document) {
  std::string hex_text;
  if (EncryptResponse(clear_document, hex_text)) return WrapClientReply(hex_text, true);
  // The request is marked clear because the error answer goes out unencrypted.
  m_RequestMode = RequestMode::kClear;
  const std::int32_t code = StatusCode::kEncryptResponseFailed;
  CCmdResponse response;
  // The error document carries kEncryptResponseFailed with result "E" and the text ResolveStatus
  // gives for that code.
  return WrapClientReply(
      response.BuildDocument(code, "E", ResolveStatus(code, {}).m_Text, m_UserTraceData, {}), false);
}

std::string CRequest::BuildRStream() {
  // Admin and transaction answers are told apart by the TStream element name.
  const bool admin = m_TStream == SharedConstants::XmlElementNames::kAdmin;
  CCmdResponse response;
  response.m_ResponseOrigin = "Processor";
  // The code is always 0. The result is "S" or "E" by m_AdminSuccess for admin, and "A" or "D" by
  // m_Approved otherwise.
  const std::string element =
      admin ? response.BuildElement(0, m_Reply.m_AdminSuccess ? "S" : "E",
                                    EscapeXmlText(m_Reply.m_AdminReply.m_AdminText), m_UserTraceData, {})
            : response.BuildElement(0, m_Reply.m_Approved ? "A" : "D", EscapeXmlText(m_Reply.m_TextResponse),
                                    m_UserTraceData, {});
  return BuildRStreamDocument(element + (admin ? BuildAdminResponse() : BuildTranResponse()));
}

}  // namespace qel
