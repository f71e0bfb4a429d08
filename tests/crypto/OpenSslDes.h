#pragma once

#include <openssl/evp.h>

#include "tests/support/ClientCrypto.h"

// Reference DES and two-key triple DES from OpenSSL, shared by the crypto tests and the
// card data of the intake tests. Single DES is two-key triple DES with equal halves
// (OpenSSL keeps plain DES in its legacy provider).
namespace qel::test {

// A 16-byte key as given, an 8-byte key doubled to single DES.
inline Bytes TdesKeyOf(const Bytes& key) {
  if (key.size() == 16) return key;
  Bytes doubled = key;
  doubled.insert(doubled.end(), key.begin(), key.end());
  return doubled;
}

// ECB (empty chaining value) or CBC over whole blocks, no padding.
inline Bytes OpenSslCrypt(bool encrypt, const Bytes& key, const Bytes& data, const Bytes& chaining = {}) {
  const Bytes tdes_key = TdesKeyOf(key);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const EVP_CIPHER* cipher = chaining.empty() ? EVP_des_ede_ecb() : EVP_des_ede_cbc();
  Bytes out(data.size() + 8);
  int length = 0;
  int final_length = 0;
  const bool ok =
      EVP_CipherInit_ex(ctx, cipher, nullptr, tdes_key.data(), chaining.empty() ? nullptr : chaining.data(),
                        encrypt ? 1 : 0) == 1 &&
      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      EVP_CipherUpdate(ctx, out.data(), &length, data.data(), static_cast<int>(data.size())) == 1 &&
      EVP_CipherFinal_ex(ctx, out.data() + length, &final_length) == 1;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(ok ? static_cast<std::size_t>(length + final_length) : 0);
  return out;
}

}  // namespace qel::test
