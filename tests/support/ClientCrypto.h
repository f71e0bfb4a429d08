#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The crypto a point-of-sale client does, written directly on OpenSSL so that a mistake
// shared with the server's provider layer cannot hide: upper-case hex, MD5, RC4, the RSA
// key of a PUBLICKEYBLOB, the SIMPLEBLOB wrap of a session key, and the login keys made
// from key material. Free functions without state; safe from any thread. Failures give
// an empty result (or a null key), never an exception.
namespace qel::test {

using Bytes = std::vector<std::uint8_t>;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Upper-case hex of the bytes.
std::string ToHex(const std::uint8_t* bytes, std::size_t count);
inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }
// The bytes of hex digits of either case; a character that is no hex digit reads as 0
// and an odd last digit is left out.
Bytes FromHex(std::string_view hex);

// The little-endian 32-bit value at offset (which the caller has checked to be inside).
std::uint32_t ReadLe32(const Bytes& bytes, std::size_t offset);

Bytes RandomBytes(std::size_t count);
Bytes Md5(const Bytes& data);
// RC4 of data with key, from a fresh keystream (the legacy provider is loaded once).
Bytes Rc4(const Bytes& key, const Bytes& data);

// The RSA public key of a PUBLICKEYBLOB: 06 02 00 00, CALG_RSA_KEYX, "RSA1", bit length,
// exponent, little-endian modulus of the bit length. Null when the blob is not one.
PkeyPtr PublicKeyFromBlob(const Bytes& blob);
// A SIMPLEBLOB: 01 02 00 00, CALG_RC4, CALG_RSA_KEYX, then session_key wrapped under key
// with RSA PKCS#1 v1.5, ciphertext byte-reversed.
Bytes WrapSessionKey(EVP_PKEY* key, const Bytes& session_key);

// The pass phrase of a login key: the characters of text whose mask position is not '1',
// each raised by 2 at even and by 1 at odd positions of the result (0 becomes 1).
Bytes LoginPassPhrase(const std::string& text, const std::string& mask);
// The RC4 login key: MD5 of the pass phrase.
Bytes LoginKey(const std::string& text, const std::string& mask);

}  // namespace qel::test
