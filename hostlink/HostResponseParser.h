#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

// The host's reply envelope: Payload, StatusCode and StatusMsg found by plain text
// search, Payload and StatusMsg with their XML entities decoded once, and whether the
// request left without a valid reply yet. A plain value used by one thread at a time.
class CHostResponseParser {
 public:
  CHostResponseParser() = default;
  virtual ~CHostResponseParser() = default;
  CHostResponseParser(const CHostResponseParser&) = default;
  CHostResponseParser& operator=(const CHostResponseParser&) = default;

  // StatusCode 0, StatusMsg and Payload empty; the request-sent flag is kept.
  void Reset();
  // Parses a whole reply, its two length bytes included. True for StatusCode 0 with a
  // Payload; false otherwise, with StatusCode and StatusMsg telling why.
  [[nodiscard]] bool Parse(const char* bytes, std::size_t length);

  std::string GetPayload() const { return payload_; }
  std::int32_t GetStatusCode() const { return status_code_; }
  std::string GetStatusMsg() const { return status_msg_; }
  // True from the moment the request was handed to the socket until a valid reply was
  // parsed.
  bool IsRequestSent() const { return request_sent_; }
  void SetRequestSent(bool sent) { request_sent_ = sent; }

 private:
  std::int32_t status_code_ = 0;
  std::string status_msg_;
  std::string payload_;
  bool request_sent_ = false;
};

// The text between the first "<name>" and the first "</name>" after it (case-sensitive),
// or an empty text when either is missing. No attributes, nesting or character
// references are understood.
std::string GetXmlElement(std::string_view text, const std::string& name);

}  // namespace qel
