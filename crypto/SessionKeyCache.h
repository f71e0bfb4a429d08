#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/CryptoService.h"
#include "platform/Rc4Key.h"

namespace qel {

// A client connection's few most recently used session keys, each kept under the exact
// bytes of the session-key blob it was unwrapped from, so that a client sending the same
// blob again costs no RSA unwrap, and a request answered at once costs one. A blob
// always gives the same key (one whose RSA unwrap fails keeps its random key here like
// any other, so neither answers nor timing tell padding faults apart), so every answer
// is the one the crypto service's *WithImportedKey operations give. A key is wiped when
// it is replaced, at Clear and at destruction. Owned and used by one connection thread;
// not shared.
class CSessionKeyCache {
 public:
  static constexpr std::size_t kCapacity = 4;

  explicit CSessionKeyCache(CCryptoService& service = g_cryptoService) : service_(service) {}
  CSessionKeyCache(const CSessionKeyCache&) = delete;
  CSessionKeyCache& operator=(const CSessionKeyCache&) = delete;

  // As CCryptoService::DecryptWithImportedKey and EncryptWithImportedKey, with the key
  // kept here for the blob (unwrapped by the service the first time).
  [[nodiscard]] bool DecryptWithImportedKey(const std::uint8_t* blob, std::size_t blob_length,
                                            const std::string& body_hex, std::string& plain_text);
  [[nodiscard]] bool EncryptWithImportedKey(const std::uint8_t* blob, std::size_t blob_length,
                                            std::string& hex_text, const std::string& plain_text);

  // Wipes and forgets every key.
  void Clear() { entries_.clear(); }
  std::size_t Size() const { return entries_.size(); }
  // How many blobs were handed to the service to unwrap.
  std::uint64_t UnwrapCount() const { return unwraps_; }

 private:
  struct Entry {
    std::vector<std::uint8_t> blob;
    std::unique_ptr<Rc4Key> key;  // wipes itself when destroyed
  };

  // The key of the blob, now the most recently used; unwrapped and kept in place of the
  // least recently used when it is not here. Null when the service refuses the blob
  // (nothing is kept then). Valid until the next call.
  const Rc4Key* Find(const std::uint8_t* blob, std::size_t blob_length);

  CCryptoService& service_;
  std::vector<Entry> entries_;  // most recently used first, at most kCapacity
  std::uint64_t unwraps_ = 0;
};

}  // namespace qel
