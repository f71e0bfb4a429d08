#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Result.h"

namespace qel {

// A 128-bit RC4 key of the crypto provider: derived from an MD5 hash, or imported
// from a client's session-key blob (KeyContainer). Every Crypt call is a complete,
// final call that starts at the beginning of the keystream. Owns its key bytes and
// wipes them when destroyed; Crypt is const and safe to call from several threads.
class Rc4Key {
 public:
  static constexpr std::size_t kKeyLength = 16;
  using Bytes = std::array<std::uint8_t, kKeyLength>;

  explicit Rc4Key(const Bytes& key);
  Rc4Key(const Rc4Key&) = delete;
  Rc4Key& operator=(const Rc4Key&) = delete;
  ~Rc4Key();

  // Makes RC4 available (it lives in OpenSSL's legacy provider); false when it cannot
  // be loaded. Loads once per process; later calls answer the first result.
  [[nodiscard]] static bool LoadCipherProvider();

  // The provider's derivation of a 128-bit RC4 key from an MD5 hash of data: the key
  // is the 16 digest bytes, no salt (never null); an error numbered nte::kProviderFailure
  // when hashing fails.
  static Result<std::unique_ptr<Rc4Key>> DeriveFromMd5(const std::uint8_t* data, std::size_t size);

  // Encrypts or decrypts (RC4 is symmetric) data_length bytes in place; RC4 keeps the
  // length. 0 on success; ERROR_MORE_DATA when capacity is below data_length (which is
  // then the size needed); another platform code when the cipher fails.
  [[nodiscard]] std::uint32_t Crypt(std::uint8_t* data, std::size_t& data_length, std::size_t capacity) const;

 private:
  Bytes key_;
};

}  // namespace qel
