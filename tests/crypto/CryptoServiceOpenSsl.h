/*
 * Client-side reference helpers for the crypto tests, built directly on OpenSSL: hex and byte
 * conversions, MD5, RC4 from the start of the keystream, reading an RSA public key out of a
 * PUBLICKEYBLOB, and wrapping a session key into a SIMPLEBLOB. PublicKeyFromBlob yields the key
 * that WrapSessionKey encrypts under. A test can therefore parse a published blob and build the
 * blob a client would send back. OpenSSL failures are reported through non-fatal gtest
 * expectations, so a helper still returns and the test goes on. TempFolder and WriteFile set up
 * files with exact permissions in a folder that is removed afterwards.
 */
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

// What a client does, written directly on OpenSSL so that a mistake shared with the
// server's provider layer cannot hide: RC4, MD5, the PUBLICKEYBLOB read, the SIMPLEBLOB
// wrap. Plus a temporary folder for the crypto tests.
namespace qel::cryptotest {

using Bytes = std::vector<std::uint8_t>;

// Deleter that lets PkeyPtr release its EVP_PKEY with EVP_PKEY_free when the pointer goes out of
// scope.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Copies every character by the string's size, so embedded NUL characters are kept as bytes.
inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Decodes pairs of hex digits; a trailing odd character is dropped because the loop needs two
// left, so "0a1" gives {0x0A}, and base 16 in std::stoul takes lower and upper case alike.
inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Encodes each byte as two upper-case digits, high nibble first: {0x0F, 0xA0} gives "0FA0".
inline std::string ToHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// An MD5 digest is always 16 bytes, so the buffer is sized up front; a failed digest is recorded
// as a test failure and the zero-filled buffer is returned.
inline Bytes Md5(const Bytes& data) {
  Bytes digest(16);
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr), 1);
  return digest;
}

// RC4 of data from the start of the keystream.
inline Bytes Rc4(const Bytes& key, const Bytes& data) {
  // Providers are loaded once per process through function-local statics. RC4 comes only from the
  // legacy provider, and loading any provider explicitly stops OpenSSL from loading the default
  // one on its own, so both are loaded.
  static OSSL_PROVIDER* const default_provider = OSSL_PROVIDER_load(nullptr, "default");
  static OSSL_PROVIDER* const legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
  // Registered once; at process exit it unloads the providers in the reverse order of loading.
  static const int unload_at_exit = std::atexit([] {
    OSSL_PROVIDER_unload(legacy_provider);
    OSSL_PROVIDER_unload(default_provider);
  });
  EXPECT_TRUE(default_provider != nullptr && legacy_provider != nullptr && unload_at_exit == 0);
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // RC4 is a stream cipher and writes as many bytes as it reads; the extra 16 only leave room for
  // the final call, and the resize trims the buffer to what was written.
  Bytes out(data.size() + 16);
  int written = 0;
  int final_written = 0;
  // The cipher is set first without a key so the key length can be changed before the key is
  // given; RC4 takes keys of varying length, and the fetched cipher starts with a default length.
  EXPECT_EQ(EVP_EncryptInit_ex2(context, rc4, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size())), 1);
  EXPECT_EQ(EVP_EncryptInit_ex2(context, nullptr, key.data(), nullptr, nullptr), 1);
  EXPECT_EQ(EVP_EncryptUpdate(context, out.data(), &written, data.data(), static_cast<int>(data.size())), 1);
  EXPECT_EQ(EVP_EncryptFinal_ex(context, out.data() + written, &final_written), 1);
  out.resize(static_cast<std::size_t>(written + final_written));
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(rc4);
  return out;
}

// Little-endian 32-bit read; the caller must make sure four bytes exist from offset.
inline std::uint32_t Le32(const Bytes& blob, std::size_t offset) {
  return static_cast<std::uint32_t>(blob[offset]) | static_cast<std::uint32_t>(blob[offset + 1]) << 8 |
         static_cast<std::uint32_t>(blob[offset + 2]) << 16 | static_cast<std::uint32_t>(blob[offset + 3]) << 24;
}

// The RSA public key in a PUBLICKEYBLOB, as a client reads it (length from the blob).
inline PkeyPtr PublicKeyFromBlob(const Bytes& blob) {
  // The first 20 bytes include the fields read at offsets 12 and 16, so they must exist before
  // either is read.
  if (blob.size() < 20) return nullptr;
  // The field at offset 12 is a bit count rounded up to whole bytes: 2048 and 2047 both give 256,
  // and the blob must then be exactly 276 bytes.
  const std::size_t modulus_size = (Le32(blob, 12) + 7) / 8;
  if (blob.size() != 20 + modulus_size) return nullptr;
  Bytes modulus(blob.begin() + 20, blob.end());
  // The blob stores the modulus least significant byte first, while BN_bin2bn reads big-endian
  // input.
  std::reverse(modulus.begin(), modulus.end());
  BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
  BIGNUM* e = BN_new();
  // The public exponent is the 32-bit field at offset 16.
  BN_set_word(e, Le32(blob, 16));
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  // On any failure the key stays null and the caller gets an empty PkeyPtr; every OpenSSL object
  // made here is freed on both paths.
  if (EVP_PKEY_fromdata_init(context) != 1 || EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
    key = nullptr;
  }
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(n);
  BN_free(e);
  return PkeyPtr(key);
}

// A SIMPLEBLOB wrapping sessionKey under key with RSA PKCS#1 v1.5, ciphertext reversed.
inline Bytes WrapSessionKey(EVP_PKEY* key, const Bytes& sessionKey) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
  // The output buffer is the modulus size in bytes; EVP_PKEY_encrypt overwrites size with the
  // length actually written.
  std::size_t size = static_cast<std::size_t>(EVP_PKEY_get_size(key));
  Bytes ciphertext(size);
  EXPECT_EQ(EVP_PKEY_encrypt_init(context), 1);
  // PKCS#1 v1.5 padding is random, so wrapping the same session key twice gives different blobs.
  EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING), 1);
  EXPECT_EQ(EVP_PKEY_encrypt(context, ciphertext.data(), &size, sessionKey.data(), sessionKey.size()), 1);
  EVP_PKEY_CTX_free(context);
  // A fixed 12-byte header precedes the ciphertext; for a 2048-bit key the blob is 12 + 256 = 268
  // bytes.
  static constexpr std::uint8_t kHeader[12] = {0x01, 0x02, 0x00, 0x00, 0x01, 0x68, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00};
  Bytes blob(sizeof kHeader + size);
  std::copy(std::begin(kHeader), std::end(kHeader), blob.begin());
  // Reversed into least-significant-first order, the same order in which the modulus is stored.
  std::reverse_copy(ciphertext.begin(), ciphertext.begin() + static_cast<long>(size), blob.begin() + sizeof kHeader);
  return blob;
}

// A fresh folder under the system's temporary folder, removed with its content.
class TempFolder {
 public:
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder; if it fails, path_ stays
  // empty and Path returns the bare name.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel-crypto-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The stream is a temporary, so it is flushed and closed at the end of the statement, before chmod
// sets the exact mode whatever the umask; ASSERT_EQ needs the void return type.
inline void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

}  // namespace qel::cryptotest
