#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Cuts a client's byte stream into requests. An ETX ends a request, and so does any
// byte that arrives while 32767 bytes are held (that byte is dropped); the bytes after
// either start the next request. A request's text ends at its first NUL byte. Owned by
// one connection; not shared.
class CRequestBuffer {
 public:
  static constexpr std::size_t kMaxRequestLength = 32767;

  // Takes the bytes in order; the texts of the requests they complete, in order.
  std::vector<std::string> Take(std::string_view bytes);
  // The bytes held for the request not yet complete.
  std::size_t HeldLength() const { return held_.size(); }

 private:
  std::string held_;
};

}  // namespace qel
