#include "tests/support/RequestFrame.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>

namespace qel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string HexOf(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

Bytes BytesOfHex(const std::string& hex) {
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

std::uint32_t ReadLe32(const Bytes& blob, std::size_t offset) {
  return static_cast<std::uint32_t>(blob[offset]) | static_cast<std::uint32_t>(blob[offset + 1]) << 8 |
         static_cast<std::uint32_t>(blob[offset + 2]) << 16 | static_cast<std::uint32_t>(blob[offset + 3]) << 24;
}

// The RSA key of a PUBLICKEYBLOB: 06 02 00 00, CALG_RSA_KEYX, "RSA1", bits, exponent,
// little-endian modulus.
EVP_PKEY* PublicKeyFromBlob(const Bytes& blob) {
  static const std::uint8_t kHeader[] = {0x06, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 'R', 'S', 'A', '1'};
  if (blob.size() < 20 || !std::equal(std::begin(kHeader), std::end(kHeader), blob.begin())) return nullptr;
  const std::uint32_t bits = ReadLe32(blob, 12);
  if (bits == 0 || bits % 8 != 0 || blob.size() != 20 + bits / 8) return nullptr;
  BIGNUM* n = BN_lebin2bn(blob.data() + 20, static_cast<int>(bits / 8), nullptr);
  BIGNUM* e = BN_new();
  BN_set_word(e, ReadLe32(blob, 16));
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata_init(context) != 1 || EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
    key = nullptr;
  }
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(n);
  BN_free(e);
  return key;
}

// SIMPLEBLOB: 01 02 00 00, CALG_RC4, CALG_RSA_KEYX, PKCS#1 v1.5 ciphertext reversed.
Bytes WrapSessionKey(EVP_PKEY* key, const Bytes& sessionKey) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
  std::size_t size = 0;
  Bytes wrapped;
  if (context != nullptr && EVP_PKEY_encrypt_init(context) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_encrypt(context, nullptr, &size, sessionKey.data(), sessionKey.size()) == 1) {
    wrapped.resize(size);
    if (EVP_PKEY_encrypt(context, wrapped.data(), &size, sessionKey.data(), sessionKey.size()) == 1) {
      wrapped.resize(size);
    } else {
      wrapped.clear();
    }
  }
  EVP_PKEY_CTX_free(context);
  if (wrapped.empty()) return {};
  Bytes blob = {0x01, 0x02, 0x00, 0x00, 0x01, 0x68, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00};
  blob.insert(blob.end(), wrapped.rbegin(), wrapped.rend());
  return blob;
}

Bytes Rc4(const Bytes& key, const Bytes& data) {
  static const bool loaded = OSSL_PROVIDER_load(nullptr, "default") != nullptr &&
                             OSSL_PROVIDER_load(nullptr, "legacy") != nullptr;
  if (!loaded) return {};
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  Bytes out(data.size() + 16);
  int written = 0;
  int final_written = 0;
  const bool done = rc4 != nullptr && context != nullptr &&
                    EVP_EncryptInit_ex2(context, rc4, nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size())) == 1 &&
                    EVP_EncryptInit_ex2(context, nullptr, key.data(), nullptr, nullptr) == 1 &&
                    EVP_EncryptUpdate(context, out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
                    EVP_EncryptFinal_ex(context, out.data() + written, &final_written) == 1;
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(rc4);
  if (!done) return {};
  out.resize(static_cast<std::size_t>(written + final_written));
  return out;
}

}  // namespace

RequestFrameBuilder::RequestFrameBuilder(const std::string& publicKeyText, std::vector<std::uint8_t> sessionKey)
    : session_key_(std::move(sessionKey)) {
  if (session_key_.empty()) {
    session_key_.resize(16);
    if (RAND_bytes(session_key_.data(), static_cast<int>(session_key_.size())) != 1) return;
  }
  std::string hex = publicKeyText;
  std::erase_if(hex, [](char c) { return c == 0x11 || c == 0x12; });
  EVP_PKEY* key = PublicKeyFromBlob(BytesOfHex(hex));
  if (key == nullptr) return;
  blob_hex_ = HexOf(WrapSessionKey(key, session_key_));
  EVP_PKEY_free(key);
}

std::string RequestFrameBuilder::EncryptToHex(const std::string& plain) const {
  return HexOf(Rc4(session_key_, Bytes(plain.begin(), plain.end())));
}

std::string RequestFrameBuilder::DecryptHex(const std::string& hex) const {
  const Bytes plain = Rc4(session_key_, BytesOfHex(hex));
  return std::string(plain.begin(), plain.end());
}

std::string RequestFrameBuilder::Frame(const std::string& body, char mode, const std::string& header) const {
  return header + '\x1C' + mode + "00" + '\x02' + '\x11' + blob_hex_ + '\x12' + EncryptToHex(body);
}

std::string JoinFields(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [key, value] : fields) {
    if (!body.empty()) body += '\x1C';
    body += key + '=' + value;
  }
  return body;
}

}  // namespace qel::test
