/*
 * Holds a 16-byte RC4 key and runs RC4 through OpenSSL's EVP interface after LoadCipherProvider
 * has loaded the default and legacy providers once per process. Keys come from the constructor or
 * from an MD5 digest, and each copy of the key is wiped. Crypt builds a new cipher context on
 * every call, so calls share no state.
 */
#include "platform/Rc4Key.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/PlatformErrors.h"
#include "platform/SecureWipe.h"

namespace qel {
namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

Rc4Key::Rc4Key(const Bytes& key) : key_(key) {}

// The key bytes are zeroed before the memory is freed.
Rc4Key::~Rc4Key() { SecureWipe(key_.data(), key_.size()); }

bool Rc4Key::LoadCipherProvider() {
  static std::once_flag once;
  static bool loaded = false;
  static OSSL_PROVIDER* default_provider = nullptr;
  static OSSL_PROVIDER* legacy_provider = nullptr;
  std::call_once(once, [] {
    // Loading one provider explicitly stops the default one from loading by itself,
    // so both are loaded. They are unloaded at exit by a handler registered after the
    // library's own, so it runs before the library cleans up.
    OPENSSL_init_crypto(0, nullptr);
    default_provider = OSSL_PROVIDER_load(nullptr, "default");
    legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
    // Legacy is unloaded before default, the reverse of the order in which they were loaded.
    std::atexit([] {
      OSSL_PROVIDER_unload(legacy_provider);
      OSSL_PROVIDER_unload(default_provider);
    });
    // RC4 is fetched only to check that it is there, and the handle is freed at once.
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    loaded = default_provider != nullptr && legacy_provider != nullptr && rc4 != nullptr;
    EVP_CIPHER_free(rc4);
    // Failures during the check are cleared from OpenSSL's error queue so that later callers do
    // not see them.
    ERR_clear_error();
  });
  return loaded;
}

Result<std::unique_ptr<Rc4Key>> Rc4Key::DeriveFromMd5(const std::uint8_t* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_Digest(data, size, digest, &digest_length, EVP_md5(), nullptr) != 1 ||
      digest_length != kKeyLength) {
    SecureWipe(digest, sizeof digest);
    return Status::Error("the MD5 hash of an RC4 key could not be made",
                         static_cast<int>(nte::kProviderFailure));
  }
  Bytes key;
  std::copy(digest, digest + kKeyLength, key.begin());
  SecureWipe(digest, sizeof digest);
  auto result = std::make_unique<Rc4Key>(key);
  // The Rc4Key has its own copy of the key, so the local array is wiped as well.
  SecureWipe(key.data(), key.size());
  return result;
}

std::uint32_t Rc4Key::Crypt(std::uint8_t* data, std::size_t& data_length, std::size_t capacity) const {
  // This check comes first: data_length 20 with capacity 16 returns kMoreData and leaves
  // data_length at 20, which is the size needed.
  if (capacity < data_length) {
    return win::kMoreData;
  }
  // EVP_CipherUpdate takes an int length.
  if (data_length > INT_MAX) return nte::kBadLen;
  // Empty input succeeds without making a context.
  if (data_length == 0) return 0;
  // A new context for each call starts at the beginning of the keystream and holds no state shared
  // between threads.
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  int written = 0;
  // The encrypt flag is 1, which also decrypts because RC4 XORs the data with the keystream; the
  // output overwrites the input in place.
  if (!context || EVP_CipherInit_ex(context.get(), EVP_rc4(), nullptr, key_.data(), nullptr, 1) != 1 ||
      EVP_CipherUpdate(context.get(), data, &written, data, static_cast<int>(data_length)) != 1 ||
      static_cast<std::size_t>(written) != data_length) {
    return nte::kProviderFailure;
  }
  return 0;
}

}  // namespace qel
