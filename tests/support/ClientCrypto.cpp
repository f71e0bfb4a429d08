/*
 * Implements the client-side crypto helpers directly on OpenSSL calls: hex conversion, a
 * little-endian read, random bytes, MD5, RC4, RSA public-key import from a key blob, session-key
 * wrapping and login-key derivation. LoginKey feeds LoginPassPhrase into Md5. Rc4 loads its
 * providers through function-local statics on the first call and keeps them for the process. Each
 * function frees the OpenSSL objects it creates before returning, on success and failure alike,
 * and reports a failure as an empty result or a null key.
 */
#include "tests/support/ClientCrypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdlib>

namespace qel::test {

// Each byte gives two digits, high nibble first, so 0x3C becomes "3C" and n bytes give 2n
// characters.
std::string ToHex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

// Digits are read in pairs from the left, and the loop stops when fewer than two remain, so "ABC"
// gives the single byte 0xAB.
Bytes FromHex(std::string_view hex) {
  const auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
  };
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return bytes;
}

// The first byte is the least significant, so 01 00 00 00 reads as 1 and 00 01 00 00 as 256.
std::uint32_t ReadLe32(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

Bytes RandomBytes(std::size_t count) {
  Bytes bytes(count);
  // On failure this returns an empty vector rather than a buffer that may be only partly filled.
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) return {};
  return bytes;
}

Bytes Md5(const Bytes& data) {
  // The buffer is sized for the largest digest and then shrunk to the length the call reports,
  // which is 16 for MD5.
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) return {};
  digest.resize(length);
  return digest;
}

Bytes Rc4(const Bytes& key, const Bytes& data) {
  // RC4 lives in the legacy provider; both stay loaded until the process exits.
  static OSSL_PROVIDER* const default_provider = OSSL_PROVIDER_load(nullptr, "default");
  static OSSL_PROVIDER* const legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
  // The lambda captures nothing because the provider pointers are statics; a nonzero value means
  // registration failed, and then every call returns empty.
  static const int unload_at_exit = std::atexit([] {
    OSSL_PROVIDER_unload(legacy_provider);
    OSSL_PROVIDER_unload(default_provider);
  });
  if (default_provider == nullptr || legacy_provider == nullptr || unload_at_exit != 0) return {};
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // RC4 is a stream cipher, so written ends up equal to data.size() and the final step adds
  // nothing; the extra room only guards the final call.
  Bytes out(data.size() + 16);
  int written = 0;
  int final_written = 0;
  // The cipher is set first, with no key, so that the variable key length can be set to
  // key.size(); only then does the second init supply the key at that length.
  const bool done =
      rc4 != nullptr && context != nullptr &&
      EVP_EncryptInit_ex2(context, rc4, nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size())) == 1 &&
      EVP_EncryptInit_ex2(context, nullptr, key.data(), nullptr, nullptr) == 1 &&
      EVP_EncryptUpdate(context, out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
      EVP_EncryptFinal_ex(context, out.data() + written, &final_written) == 1;
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(rc4);
  if (!done) return {};
  // The result is trimmed to the bytes actually produced.
  out.resize(static_cast<std::size_t>(written + final_written));
  return out;
}

PkeyPtr PublicKeyFromBlob(const Bytes& blob) {
  static const std::uint8_t kHeader[] = {0x06, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 'R', 'S', 'A', '1'};
  // The fixed header must match, and there must be room for the bit length at offset 12 and the
  // exponent at offset 16 before the modulus starts at 20.
  if (blob.size() < 20 || !std::equal(std::begin(kHeader), std::end(kHeader), blob.begin())) return nullptr;
  const std::uint32_t bits = ReadLe32(blob, 12);
  // The modulus must be a whole number of bytes and must fill the rest of the blob exactly; a
  // 1024-bit key needs 20 + 128 = 148 bytes.
  if (bits == 0 || bits % 8 != 0 || blob.size() != 20 + bits / 8) return nullptr;
  // The modulus is stored little-endian, so it is read with the little-endian conversion.
  BIGNUM* n = BN_lebin2bn(blob.data() + 20, static_cast<int>(bits / 8), nullptr);
  BIGNUM* e = BN_new();
  BN_set_word(e, ReadLe32(blob, 16));
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata_init(context) != 1 ||
      EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
    // key is cleared on failure so that a null PkeyPtr comes back; the cleanup below runs either
    // way.
    key = nullptr;
  }
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(n);
  BN_free(e);
  return PkeyPtr(key);
}

Bytes WrapSessionKey(EVP_PKEY* key, const Bytes& session_key) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
  std::size_t size = 0;
  Bytes wrapped;
  // The first encrypt call, with a null output, only asks for the ciphertext size; the second
  // writes into a buffer of that size.
  if (context != nullptr && EVP_PKEY_encrypt_init(context) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_encrypt(context, nullptr, &size, session_key.data(), session_key.size()) == 1) {
    wrapped.resize(size);
    if (EVP_PKEY_encrypt(context, wrapped.data(), &size, session_key.data(), session_key.size()) == 1) {
      wrapped.resize(size);
    } else {
      wrapped.clear();
    }
  }
  EVP_PKEY_CTX_free(context);
  if (wrapped.empty()) return {};
  Bytes blob = {0x01, 0x02, 0x00, 0x00, 0x01, 0x68, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00};
  // OpenSSL emits the RSA ciphertext big-endian, so it is appended in reverse to follow the blob
  // header.
  blob.insert(blob.end(), wrapped.rbegin(), wrapped.rend());
  return blob;
}

Bytes LoginPassPhrase(const std::string& text, const std::string& mask) {
  Bytes phrase;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Positions past the end of the mask are kept.
    if (i < mask.size() && mask[i] == '1') continue;
    // The parity follows the length of the phrase so far, not the index into text, so skipped
    // characters shift it: with text "ABC" and mask "1", 'B'+2 and 'C'+1 both give 'D'. The sum
    // wraps in 8 bits, so 0xFF+1 or 0xFE+2 gives 0, which is then stored as 1.
    const auto byte =
        static_cast<std::uint8_t>(static_cast<unsigned char>(text[i]) + (phrase.size() % 2 == 0 ? 2 : 1));
    phrase.push_back(byte == 0 ? 1 : byte);
  }
  return phrase;
}

Bytes LoginKey(const std::string& text, const std::string& mask) { return Md5(LoginPassPhrase(text, mask)); }

}  // namespace qel::test
