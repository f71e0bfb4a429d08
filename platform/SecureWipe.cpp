/*
 * Zeroes memory with OPENSSL_cleanse; null or empty input does nothing.
 */
#include "platform/SecureWipe.h"

#include <openssl/crypto.h>

namespace qel {

void SecureWipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void SecureWipe(std::string& text) {
  // Resizing to the capacity also wipes bytes left past the current size.
  text.resize(text.capacity());
  SecureWipe(text.data(), text.size());
  text.clear();
}

}  // namespace qel
