/*
 * Splits a client's byte stream into request texts, keeping an unfinished request's bytes in held_
 * across calls.
 */
#include "clients/RequestBuffer.h"

#include "foundation/ControlChars.h"

namespace qel {

std::vector<std::string> CRequestBuffer::Take(std::string_view bytes) {
  std::vector<std::string> requests;
  for (const char byte : bytes) {
    // The byte arriving at the 32767-byte limit is dropped; an ETX with nothing held gives an
    // empty request.
    if (byte == ControlChars::kETX || held_.size() >= kMaxRequestLength) {
      requests.push_back(held_.substr(0, held_.find('\0')));
      held_.clear();
    } else {
      held_ += byte;
    }
  }
  return requests;
}

}  // namespace qel
