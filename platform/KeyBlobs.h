#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct evp_pkey_st;

namespace qel {

// The provider's key blob byte layouts, used by the key container. Stateless and
// thread-safe. All multi-byte numbers in the blobs are little-endian.
namespace keyblob {

inline constexpr std::uint32_t kAlgRsaKeyExchange = 0xA400;  // CALG_RSA_KEYX
inline constexpr std::uint32_t kAlgRc4 = 0x6801;             // CALG_RC4
inline constexpr std::size_t kSimpleBlobHeaderSize = 12;

// PUBLICKEYBLOB of an RSA key: 06 02 00 00, ALG_ID CALG_RSA_KEYX, "RSA1", bit length,
// public exponent, modulus. Empty when the key is not RSA or its exponent does not
// fit 32 bits.
std::vector<std::uint8_t> ExportPublicKeyBlob(const evp_pkey_st* key);

// Checks a SIMPLEBLOB that wraps an RC4 key under an RSA key of modulus_size bytes:
// 01 02 00 00, ALG_ID CALG_RC4, ALG_ID CALG_RSA_KEYX, then exactly modulus_size bytes of
// RSA ciphertext in reversed byte order. 0 with the ciphertext in big-endian order, or
// NTE_BAD_LEN, NTE_BAD_TYPE or NTE_BAD_ALGID. Reads nothing past size.
[[nodiscard]] std::uint32_t ParseSimpleBlob(const std::uint8_t* blob, std::size_t size,
                                            std::size_t modulus_size, std::vector<std::uint8_t>& ciphertext);

}  // namespace keyblob
}  // namespace qel
