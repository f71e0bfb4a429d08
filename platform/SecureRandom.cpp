/*
 * Fills a buffer from OpenSSL's RAND_bytes in pieces of int size.
 */
#include "platform/SecureRandom.h"

#include <openssl/rand.h>

#include <climits>

namespace qel {

bool FillRandom(std::uint8_t* buffer, std::size_t count) {
  while (count > 0) {
    // RAND_bytes takes an int count, so larger requests are split into pieces of at most INT_MAX
    // bytes.
    const int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
    if (RAND_bytes(buffer, chunk) != 1) return false;
    buffer += chunk;
    count -= static_cast<std::size_t>(chunk);
  }
  return true;
}

}  // namespace qel
