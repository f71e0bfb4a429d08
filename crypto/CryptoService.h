#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/KeyMaterial.h"
#include "platform/Mutex.h"

namespace qel {

class CLogger;
class KeyContainer;
class Rc4Key;

// Where the crypto service keeps its key container, reads its key material and logs;
// paths are relative to the working directory unless absolute.
struct CryptoServiceOptions {
  std::string key_store_folder = "keystore";
  std::string key_material_file = "key-material.conf";
  CLogger* logger = nullptr;  // null: the process logger (GetLogger)
};

// The server's one gateway to its cryptographic provider: the persistent RSA
// key-exchange pair, the two RC4 login keys, random bytes, and the client session keys.
// Safe to share between threads: Start, Stop and SetOptions hold the service's lock
// alone; every other operation except GetPublicKeyText holds it shared, so operations
// (RSA unwraps included) run in parallel on fixed keys, and none runs during a start or
// stop. A session key imported by the *WithImportedKey operations never outlives the
// call; ImportSessionKey hands one to a caller that keeps it (CSessionKeyCache). Logs
// while holding its lock (the logger's lock is always the inner one). Stop it before
// the process exits, while the crypto library is still alive.
class CCryptoService {
 public:
  CCryptoService();
  explicit CCryptoService(CryptoServiceOptions options);
  CCryptoService(const CCryptoService&) = delete;
  CCryptoService& operator=(const CCryptoService&) = delete;
  virtual ~CCryptoService();

  // Replaces the options; takes effect at the next Start. Call before clients are served.
  void SetOptions(CryptoServiceOptions options);

  // Opens (or repairs) the key container, publishes the public key text, loads the
  // key material and derives both login keys. True when everything is in place.
  [[nodiscard]] bool Start();
  // Why the last Start failed before the key container was touched (the key material
  // was refused, or RC4 is not available); empty otherwise. The text is logged too.
  std::string GetStartFault() const;
  // Closes the login keys, the exchange key and the container and wipes the key
  // material; always true.
  bool Stop();

  // Fills buffer with count random bytes.
  [[nodiscard]] bool GenRandom(std::size_t count, std::uint8_t* buffer);

  // Encrypt in place with the login key (or login key M) as one final call; RC4 keeps
  // data_length. False when capacity is below data_length or no key is derived.
  [[nodiscard]] bool EncryptWithLoginKey(std::uint8_t* buffer, std::size_t& data_length,
                                         std::size_t capacity);
  [[nodiscard]] bool EncryptWithLoginKeyM(std::uint8_t* buffer, std::size_t& data_length,
                                          std::size_t capacity);

  // Imports the client's session-key blob, decrypts the upper-case hex body and gives
  // the plain text up to the first zero byte. False on a bad blob or an empty or
  // odd-length body.
  [[nodiscard]] bool DecryptWithImportedKey(const std::uint8_t* blob, std::size_t blob_length,
                                            const std::string& body_hex, std::string& plain_text);
  // Imports the client's session-key blob and encrypts the text into upper-case hex.
  [[nodiscard]] bool EncryptWithImportedKey(const std::uint8_t* blob, std::size_t blob_length,
                                            std::string& hex_text, const std::string& plain_text);

  // The RC4 session key wrapped in a client's session-key blob, unwrapped with the
  // exchange key as the two operations above do it: null for a blob whose layout is
  // refused, or while no exchange key is loaded; a blob whose RSA unwrap fails gives a
  // random key, like a good one, so that nothing tells the two apart.
  std::unique_ptr<Rc4Key> ImportSessionKey(const std::uint8_t* blob, std::size_t blob_length);
  // DecryptWithImportedKey and EncryptWithImportedKey with a key that ImportSessionKey
  // gave: the same results and log lines, and false while no exchange key is loaded.
  [[nodiscard]] bool DecryptWithSessionKey(const Rc4Key& key, const std::string& body_hex,
                                           std::string& plain_text);
  [[nodiscard]] bool EncryptWithSessionKey(const Rc4Key& key, std::string& hex_text,
                                           const std::string& plain_text);

  // DC1, the upper-case hex of the exported public key blob, DC2; empty before the
  // first successful Start. Takes no lock: written only by Start, before clients.
  std::string GetPublicKeyText() const;

  // Card-data decryption with the base derivation key built from the key material.
  // True with the clear text; false with error_code 100255 (bad KSN) or 100254 (bad data).
  [[nodiscard]] bool DecryptCardData(const std::string& data_hex, const std::string& ksn_hex,
                                     std::string& clear_text, int& error_code);

 private:
  CLogger* Logger() const REQUIRES_SHARED(mutex_);
  [[nodiscard]] bool AcquireContainer() REQUIRES(mutex_);
  [[nodiscard]] bool GetExchangeKey() REQUIRES(mutex_);
  [[nodiscard]] bool PublishPublicKey() REQUIRES(mutex_);
  [[nodiscard]] bool DeriveLoginKey(const std::string& text, std::unique_ptr<Rc4Key>& key) REQUIRES(mutex_);
  [[nodiscard]] bool DeriveLoginKeyM() REQUIRES(mutex_);
  bool HasExchangeKey() const REQUIRES_SHARED(mutex_);
  std::unique_ptr<Rc4Key> UnwrapSessionKey(const std::uint8_t* blob, std::size_t blob_length) const
      REQUIRES_SHARED(mutex_);
  [[nodiscard]] bool DecryptBody(const Rc4Key& key, const std::string& body_hex,
                                 std::string& plain_text) const REQUIRES_SHARED(mutex_);
  [[nodiscard]] bool EncryptText(const Rc4Key& key, std::string& hex_text,
                                 const std::string& plain_text) const REQUIRES_SHARED(mutex_);

  // Written only under the writer's hold (Start, Stop, SetOptions); the objects they
  // point to are used concurrently under the readers' hold (their operations are const
  // and make their own library contexts per call).
  mutable SharedMutex mutex_;
  CryptoServiceOptions options_ GUARDED_BY(mutex_);
  std::unique_ptr<KeyContainer> container_ GUARDED_BY(mutex_);
  std::unique_ptr<Rc4Key> login_key_ GUARDED_BY(mutex_);
  std::unique_ptr<Rc4Key> login_key_m_ GUARDED_BY(mutex_);
  CKeyMaterial key_material_ GUARDED_BY(mutex_);
  std::string start_fault_ GUARDED_BY(mutex_);
  std::string public_key_text_;
};

// The process's one crypto service.
extern CCryptoService g_cryptoService;

// Stateless hex helpers of the client protocol; callers may create one as a local.
class CHexConverter {
 public:
  // High nibble from first, low from second: '0'-'9' and 'A'-'F'; anything else
  // (lower-case included) counts as 0.
  std::uint8_t HexPairToByte(char first, char second) const;
  // Two upper-case hex digits per byte, high nibble first.
  std::string BytesToHex(const std::uint8_t* bytes, std::size_t count) const;
};

// Decodes hex pairs into buffer (which must hold hex.size() / 2 bytes) and sets count
// to the number of bytes; false with count 0 when the text has odd length.
[[nodiscard]] bool TranslateHexStringToByteArray(std::size_t& count, std::uint8_t* buffer,
                                                 const std::string& hex);

}  // namespace qel
