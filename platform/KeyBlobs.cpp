/*
 * Builds the public-key blob of an RSA key from its bit length, exponent and modulus. Also checks
 * a wrapped-key blob and returns its RSA ciphertext byte-reversed into big-endian order.
 */
#include "platform/KeyBlobs.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <algorithm>

#include "platform/PlatformErrors.h"

namespace qel::keyblob {
namespace {

constexpr std::uint8_t kPublicKeyBlobHeader[4] = {0x06, 0x02, 0x00, 0x00};
constexpr std::uint8_t kSimpleBlobHeader[4] = {0x01, 0x02, 0x00, 0x00};
constexpr std::uint8_t kRsaPublicMagic[4] = {'R', 'S', 'A', '1'};

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t ReadLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::vector<std::uint8_t> ExportPublicKeyBlob(const evp_pkey_st* key) {
  std::vector<std::uint8_t> blob;
  if (key == nullptr || !EVP_PKEY_is_a(key, "RSA")) return blob;
  BIGNUM* modulus = nullptr;
  BIGNUM* exponent = nullptr;
  const int bits = EVP_PKEY_get_bits(key);
  if (bits > 0 && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &modulus) == 1 &&
      EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &exponent) == 1 && BN_num_bits(exponent) <= 32) {
    // Bytes rounded up: 2048 bits give 256 bytes, so the whole blob is 20 + 256 = 276 bytes.
    const int modulus_size = (bits + 7) / 8;
    blob.assign(std::begin(kPublicKeyBlobHeader), std::end(kPublicKeyBlobHeader));
    AppendLe32(blob, kAlgRsaKeyExchange);
    blob.insert(blob.end(), std::begin(kRsaPublicMagic), std::end(kRsaPublicMagic));
    AppendLe32(blob, static_cast<std::uint32_t>(bits));
    AppendLe32(blob, static_cast<std::uint32_t>(BN_get_word(exponent)));
    const std::size_t offset = blob.size();
    blob.resize(offset + static_cast<std::size_t>(modulus_size));
    // The modulus is written little-endian and zero-padded to modulus_size; any other length
    // empties the blob, which callers read as failure.
    if (BN_bn2lebinpad(modulus, blob.data() + offset, modulus_size) != modulus_size) blob.clear();
  }
  BN_free(modulus);
  BN_free(exponent);
  return blob;
}

std::uint32_t ParseSimpleBlob(const std::uint8_t* blob, std::size_t size, std::size_t modulus_size,
                              std::vector<std::uint8_t>& ciphertext) {
  ciphertext.clear();
  // The length is checked before the header is read, so nothing past size is touched.
  if (blob == nullptr || size < kSimpleBlobHeaderSize) return nte::kBadLen;
  if (!std::equal(std::begin(kSimpleBlobHeader), std::end(kSimpleBlobHeader), blob)) return nte::kBadType;
  if (ReadLe32(blob + 4) != kAlgRc4 || ReadLe32(blob + 8) != kAlgRsaKeyExchange) return nte::kBadAlgId;
  // With a 256-byte modulus, only a 268-byte blob passes; the earlier check keeps the subtraction
  // from wrapping.
  if (size - kSimpleBlobHeaderSize != modulus_size) return nte::kBadLen;
  ciphertext.assign(blob + kSimpleBlobHeaderSize, blob + size);
  std::reverse(ciphertext.begin(), ciphertext.end());
  return 0;
}

}  // namespace qel::keyblob
