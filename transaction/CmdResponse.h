#pragma once

#include <cstdint>
#include <string>

namespace qel {

// The CmdResponse element that every answer document carries: who answered, a six-digit
// return code, a status word, a text and the client's trace data. Each builder first
// stores its arguments, so the object afterwards holds what it rendered. The user trace
// data (the client's own text) is escaped when rendered; the text is taken as XML text and
// written unchanged, so callers pass outside text in it through EscapeXmlText. Extra
// elements are server-built XML, written unchanged. A plain value; not synchronised.
class CCmdResponse {
 public:
  // The complete document: XML declaration, RStream root, the element, closing root tag.
  std::string BuildDocument(std::int32_t return_code, const std::string& status_letter,
                            const std::string& text, const std::string& user_trace_data,
                            const std::string& extra_elements);

  // The CmdResponse element alone; extra_elements go verbatim before its closing tag.
  std::string BuildElement(std::int32_t return_code, const std::string& status_letter,
                           const std::string& text, const std::string& user_trace_data,
                           const std::string& extra_elements);

  std::string m_ResponseOrigin = "Server";  // "Processor" for answers built from a host reply
  std::string m_ReturnCode = "999999";
  std::string m_CmdStatus = "Error";
  std::string m_TextResponse = "Unknown Error";
  std::string m_UserTraceData;
};

}  // namespace qel
