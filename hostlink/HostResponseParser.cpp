#include "hostlink/HostResponseParser.h"

#include <cstdlib>

#include "transaction/XmlElement.h"

namespace qel {

void CHostResponseParser::Reset() {
  status_code_ = 0;
  status_msg_.clear();
  payload_.clear();
}

bool CHostResponseParser::Parse(const char* bytes, std::size_t length) {
  status_msg_ = "NO PAYLOAD";
  if (length <= 2) return false;
  std::string text = "XX";
  text.append(bytes + 2, length - 2);
  Reset();
  status_msg_ = "-1 NO PAYLOAD";
  payload_ = DecodeXmlText(GetXmlElement(text, "Payload"));
  const std::string status = GetXmlElement(text, "StatusCode");
  // strtol reads leading blanks and a sign and stops at the first non-digit; text without
  // digits reads as 0. Values beyond the 32-bit range are clamped to it.
  long value = std::strtol(status.c_str(), nullptr, 10);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  if (!status.empty() && value == 0 && !payload_.empty()) return true;
  status_code_ = static_cast<std::int32_t>(value);
  status_msg_ = DecodeXmlText(GetXmlElement(text, "StatusMsg"));
  return false;
}

std::string GetXmlElement(std::string_view text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  const std::size_t value_start = start + open.size();
  const std::size_t end = text.find(close, value_start);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(value_start, end - value_start));
}

}  // namespace qel
