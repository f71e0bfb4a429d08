/*
 * Renders the CmdResponse element and, through the XML helpers, the whole answer document that
 * wraps it. BuildDocument hands BuildElement's text to BuildRStreamDocument. BuildElement first
 * stores its converted arguments in the object's fields, then renders from those fields, so the
 * object afterwards matches the output.
 */
#include "transaction/CmdResponse.h"

#include <cstdio>

#include "transaction/XmlElement.h"

namespace qel {
namespace {

// Only "A", "D" and "S" have words of their own; any other text, the empty one included, gives
// "Error".
std::string StatusWord(const std::string& status_letter) {
  if (status_letter == "A") return "Approved";
  if (status_letter == "D") return "Declined";
  if (status_letter == "S") return "Success";
  return "Error";
}

// Zero-padded to six characters, so 51 becomes "000051". Under %06d the sign counts toward the
// width, so -5 becomes "-00005". The 16-byte buffer holds the longest 32-bit value with its sign.
std::string ReturnCodeText(std::int32_t return_code) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", static_cast<int>(return_code));
  return text;
}

}  // namespace

std::string CCmdResponse::BuildDocument(std::int32_t return_code, const std::string& status_letter,
                                        const std::string& text, const std::string& user_trace_data,
                                        const std::string& extra_elements) {
  return BuildRStreamDocument(
      BuildElement(return_code, status_letter, text, user_trace_data, extra_elements));
}

// m_ResponseOrigin is not set here, so it renders whatever the caller left in it ("Server" by
// default). Only the trace data passes through EscapeXmlText. The text and the extra elements are
// written unchanged, each child at a two-tab indent.
std::string CCmdResponse::BuildElement(std::int32_t return_code, const std::string& status_letter,
                                       const std::string& text, const std::string& user_trace_data,
                                       const std::string& extra_elements) {
  m_ReturnCode = ReturnCodeText(return_code);
  m_TextResponse = text;
  m_CmdStatus = StatusWord(status_letter);
  m_UserTraceData = user_trace_data;
  const std::string child_indent = "\t\t";
  return "\t<CmdResponse>\r\n" + child_indent + BuildRawXmlElement("ResponseOrigin", m_ResponseOrigin, true) +
         child_indent + BuildRawXmlElement("QELXReturnCode", m_ReturnCode, true) + child_indent +
         BuildRawXmlElement("CmdStatus", m_CmdStatus, true) + child_indent +
         BuildRawXmlElement("TextResponse", m_TextResponse, true) + child_indent +
         BuildRawXmlElement("UserTraceData", EscapeXmlText(m_UserTraceData), true) + extra_elements +
         "\t</CmdResponse>\r\n";
}

}  // namespace qel
