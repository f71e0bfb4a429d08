// Feeds arbitrary decrypted host replies (length bytes included) to the reply envelope
// parser. It must never read outside the reply, accept only a StatusCode of 0 with a
// Payload, and every text it keeps must come from the reply (with the reply's XML
// entities decoded: no entity reaches across an element's tags).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hostlink/HostResponseParser.h"
#include "transaction/XmlElement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  qel::CHostResponseParser parser;
  const bool parsed = parser.Parse(reply.data(), reply.size());
  const std::string searched = qel::DecodeXmlText(size > 2 ? reply.substr(2) : std::string());
  if (parsed && (parser.GetStatusCode() != 0 || parser.GetPayload().empty())) std::abort();
  if (!parser.GetPayload().empty() && searched.find(parser.GetPayload()) == std::string::npos) std::abort();
  if (!parsed && parser.GetStatusMsg() != "NO PAYLOAD" && !parser.GetStatusMsg().empty() &&
      searched.find(parser.GetStatusMsg()) == std::string::npos) {
    std::abort();
  }
  return 0;
}
