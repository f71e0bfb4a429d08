/*
 * Runs the server's cryptographic start-up and its per-request cipher operations behind one shared
 * lock. Start holds the lock alone. It loads the RC4 provider and the key material, then runs the
 * container steps, the exchange key, the published public key text and the two RC4 login keys in
 * that order, and stops at the first step that fails; Stop releases all of it. Request-time
 * operations hold the lock shared: they unwrap a client session key with the container's exchange
 * key, run RC4 over a buffer, and convert between bytes and upper-case hex through CHexConverter.
 * The login pass phrases are prepared byte by byte, passed to Rc4Key::DeriveFromMd5 and then
 * wiped.
 */
#include "crypto/CryptoService.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "crypto/Dukpt.h"
#include "foundation/ControlChars.h"
#include "foundation/Logger.h"
#include "platform/KeyContainer.h"
#include "platform/PlatformErrors.h"
#include "platform/Rc4Key.h"
#include "platform/SecureRandom.h"
#include "platform/SecureWipe.h"
#include "platform/SystemErrorText.h"

namespace qel {
namespace {

// The container name that every Acquire step uses, so open, create and delete all act on the same
// persistent container.
constexpr const char* kContainerName = "HwsudsxSemwsth{S8632HG5-86Q0-75I2-O201-6572D5464U65}";

// The login pass phrase as hashed: each character plus 2 at even and plus 1 at odd
// positions (counted from 0), modulo 256, a resulting 0 becoming 1.
std::vector<std::uint8_t> PreparePassPhrase(const std::string& phrase) {
  // The result has the same length as the phrase, so an empty phrase gives an empty vector.
  std::vector<std::uint8_t> bytes(phrase.size());
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    // The addition wraps modulo 256 through the uint8_t cast: "AB" (65, 66) gives 67, 67, and 0xFE
    // at position 0 gives 0.
    const auto value =
        static_cast<std::uint8_t>(static_cast<unsigned char>(phrase[i]) + (i % 2 == 0 ? 2 : 1));
    // A zero result is raised to 1, so no prepared byte is zero; for example 0xFF at odd position
    // 1 gives 0, which becomes 1.
    bytes[i] = value == 0 ? 1 : value;
  }
  return bytes;
}

}  // namespace

// The process-wide instance is built at static initialisation with default options, so other paths
// reach it only through SetOptions before Start.
CCryptoService g_cryptoService;

CCryptoService::CCryptoService() = default;

CCryptoService::CCryptoService(CryptoServiceOptions options) : options_(std::move(options)) {}

CCryptoService::~CCryptoService() = default;

void CCryptoService::SetOptions(CryptoServiceOptions options) {
  WriterLock lock(mutex_);
  options_ = std::move(options);
}

// Reads options_, so callers hold the lock at least shared.
CLogger* CCryptoService::Logger() const { return options_.logger != nullptr ? options_.logger : GetLogger(); }

bool CCryptoService::Start() {
  WriterLock lock(mutex_);
  // Cleared first so that GetStartFault reports only this attempt; a later successful Start leaves
  // it empty.
  start_fault_.clear();
  // Key material is loaded only once the RC4 provider is present. Either failure leaves its text
  // in start_fault_ and returns before any container object is built.
  if (!Rc4Key::LoadCipherProvider()) {
    start_fault_ = "RC4 is not available: the OpenSSL legacy provider could not be loaded";
  } else {
    const Status loaded = LoadKeyMaterial(options_.key_material_file, key_material_);
    if (!loaded.IsOk()) start_fault_ = loaded.ErrorText();
  }
  if (!start_fault_.empty()) {
    Log(Logger(), "%s", start_fault_.c_str());
    return false;
  }
  // A new container object replaces any one from an earlier Start.
  container_ = std::make_unique<KeyContainer>(options_.key_store_folder);
  // The steps run in this order and && stops at the first false. For example, a failed exchange
  // key means no new public key text is published and no login keys are derived in this run.
  const bool started = AcquireContainer() && GetExchangeKey() && PublishPublicKey() &&
                       DeriveLoginKey(key_material_.login_text_n, login_key_) && DeriveLoginKeyM();
  // Runs whatever the outcome, so the login texts do not stay in memory after Start, even when a
  // step before the derivation failed.
  key_material_.ClearLoginMaterial();
  return started;
}

std::string CCryptoService::GetStartFault() const {
  // Shared lock, because Start writes the text under the writer's lock.
  ReaderLock lock(mutex_);
  return start_fault_;
}

// Steps 'A' to 'D': open the container, or create it, or delete a damaged one and
// create it anew. Another failure of 'A' goes on without a container.
bool CCryptoService::AcquireContainer() {
  CLogger* logger = Logger();
  Log(logger, "Trying ::CtAcCt('A')");
  // 'A' only opens an existing container; a return of zero is success.
  std::uint32_t error = container_->Acquire(kContainerName, KeyContainer::AcquireMode::kOpen);
  if (error == 0) {
    Log(logger, "Success on Trying ::CtAcCt('A')");
    return true;
  }
  Log(logger, "Failed ('A') with [0x%x] %s", error, SystemErrorText(error).c_str());
  if (error != nte::kBadKeyset && error != nte::kBadKeyState) {
    Log(logger, "Not Handled When Failure is not NTE_BAD_KEYSET and is not NTE_BAD_KEY_STATE");
    return true;
  }
  Log(logger, "NTE_BAD_KEYSET and NTE_BAD_KEY_STATE handler");
  Log(logger, "Trying ::CryptAcquireContext('B')");
  // 'B' tries to create the container in place.
  error = container_->Acquire(kContainerName, KeyContainer::AcquireMode::kCreate);
  if (error == 0) {
    Log(logger, "Success on Trying ::CryptAcquireContext('B')");
    return true;
  }
  Log(logger, "Failed ('B') with [0x%x] %s", error, SystemErrorText(error).c_str());
  Log(logger, "Trying ::CryptAcquireContext('C')");
  // Creation failed, so the existing container is deleted so that 'D' can create it anew; a failed
  // delete makes Start return false.
  error = container_->Acquire(kContainerName, KeyContainer::AcquireMode::kDelete);
  if (error != 0) {
    Log(logger, "Failed ('C') with [0x%x] %s", error, SystemErrorText(error).c_str());
    Log(logger, "Error %x  %s Attempting to Start 128 bit Crypto", error, SystemErrorText(error).c_str());
    Log(logger, "Unable to Delete Keyset...");
    return false;
  }
  Log(logger, "Success on Trying ::CryptAcquireContext('C')");
  Log(logger, "Deleted Keyset ...");
  Log(logger, "Trying ::CryptAcquireContext('D')");
  // 'D' is the last try: a failure here makes AcquireContainer, and so Start, return false.
  error = container_->Acquire(kContainerName, KeyContainer::AcquireMode::kCreate);
  if (error != 0) {
    Log(logger, "Failed ('D') with [0x%x] %s", error, SystemErrorText(error).c_str());
    Log(logger, "Error %x  %s Attempting to Start 128 bit Crypto2", error, SystemErrorText(error).c_str());
    return false;
  }
  Log(logger, "Success on Trying ::CryptAcquireContext('D')");
  return true;
}

// Steps 'GA' and 'GB': get the key-exchange pair, or generate it when there is none.
bool CCryptoService::GetExchangeKey() {
  CLogger* logger = Logger();
  Log(logger, "Trying ::CtGtUKy('GA')");
  std::uint32_t error = container_->GetExchangeKey();
  if (error == 0) {
    Log(logger, "Success on Trying CtGtUKy('GA')");
    return true;
  }
  Log(logger, "Failed ('GA') with [0x%x] %s", error, SystemErrorText(error).c_str());
  // Any other error is logged and Start goes on; HasExchangeKey later asks the container again
  // whether a key is there.
  if (error != nte::kNoKey) {
    Log(logger, "Not Handled When Failure is not NTE_NO_KEY");
    return true;
  }
  Log(logger, "Failure is NTE_NO_KEY");
  Log(logger, "Trying ::CryptGenKey('GB')");
  // Only NTE_NO_KEY leads here: a new pair is generated in the container, and a failure ends
  // Start.
  error = container_->GenerateExchangeKey();
  if (error != 0) {
    Log(logger, "Failed ('GB') with [0x%x] %s", error, SystemErrorText(error).c_str());
    Log(logger, "Error %x  %s Attempting to Start 128 bit Crypto", error, SystemErrorText(error).c_str());
    return false;
  }
  Log(logger, "Success on Trying CryptGenKey('GB')");
  return true;
}

bool CCryptoService::PublishPublicKey() {
  std::vector<std::uint8_t> blob;
  // On an export error nothing is published and Start stops at this step.
  if (const std::uint32_t error = container_->ExportPublicKeyBlob(blob); error != 0) {
    Log(Logger(), "Error %x  %s Attempting to Start 128 bit Crypto", error, SystemErrorText(error).c_str());
    return false;
  }
  // Framed by the DC1 and DC2 control characters: a blob 0x06 0x02 becomes DC1 "0602" DC2. Written
  // under Start's writer lock; GetPublicKeyText reads it without a lock.
  public_key_text_ =
      ControlChars::kDC1 + CHexConverter().BytesToHex(blob.data(), blob.size()) + ControlChars::kDC2;
  return true;
}

bool CCryptoService::DeriveLoginKey(const std::string& text, std::unique_ptr<Rc4Key>& key) {
  // The phrase is the characters of text selected by the L mask; both login keys use this same
  // mask with different texts.
  std::string phrase = MaskSelect(text, key_material_.login_mask_l);
  std::vector<std::uint8_t> prepared = PreparePassPhrase(phrase);
  Result<std::unique_ptr<Rc4Key>> derived = Rc4Key::DeriveFromMd5(prepared.data(), prepared.size());
  // The phrase and its prepared bytes are both wiped before the result is checked, so success and
  // failure alike leave no copy behind.
  SecureWipe(phrase);
  SecureWipe(prepared.data(), prepared.size());
  if (derived.IsOk()) {
    key = derived.TakeValue();
    return true;
  }
  // On failure the key is reset, so a key from an earlier Start is not kept and the matching
  // EncryptWithLoginKey call returns false.
  key.reset();
  const auto error = static_cast<std::uint32_t>(derived.ErrorNumber());
  Log(Logger(), "Error %x  %s Attempting to Start 128 bit Crypto", error, SystemErrorText(error).c_str());
  return false;
}

bool CCryptoService::DeriveLoginKeyM() { return DeriveLoginKey(key_material_.login_text_m, login_key_m_); }

bool CCryptoService::Stop() {
  // With the writer's lock no request-time operation runs during the release. Afterwards
  // ImportSessionKey gives null and the session-key operations return false until the next Start.
  WriterLock lock(mutex_);
  login_key_.reset();
  login_key_m_.reset();
  container_.reset();
  key_material_.Clear();
  return true;
}

bool CCryptoService::GenRandom(std::size_t count, std::uint8_t* buffer) {
  // The shared lock keeps the fill out of a Start or Stop; count bytes are written to buffer,
  // which the caller sizes.
  ReaderLock lock(mutex_);
  return FillRandom(buffer, count);
}

bool CCryptoService::EncryptWithLoginKey(std::uint8_t* buffer, std::size_t& data_length,
                                         std::size_t capacity) {
  ReaderLock lock(mutex_);
  // A key that was never derived (before Start, after Stop or after a failed derivation) gives
  // false without calling Crypt; otherwise the provider's zero means success.
  return login_key_ && login_key_->Crypt(buffer, data_length, capacity) == 0;
}

bool CCryptoService::EncryptWithLoginKeyM(std::uint8_t* buffer, std::size_t& data_length,
                                          std::size_t capacity) {
  ReaderLock lock(mutex_);
  return login_key_m_ && login_key_m_->Crypt(buffer, data_length, capacity) == 0;
}

// Asks the container on every call; without a container the answer is false. Callers hold the lock
// shared.
bool CCryptoService::HasExchangeKey() const { return container_ && container_->GetExchangeKey() == 0; }

std::unique_ptr<Rc4Key> CCryptoService::UnwrapSessionKey(const std::uint8_t* blob,
                                                         std::size_t blob_length) const {
  // Stays null when no container is loaded, that is before Start or after Stop.
  std::unique_ptr<Rc4Key> key;
  if (container_) {
    // A refused blob leaves the key null, which is the whole answer.
    static_cast<void>(container_->ImportSessionKey(blob, blob_length, key));
  }
  return key;
}

bool CCryptoService::DecryptBody(const Rc4Key& key, const std::string& body_hex,
                                 std::string& plain_text) const {
  // Each byte needs two hex digits: "41" decodes to one byte, while "" or "414" is refused before
  // the key is used.
  if (body_hex.empty() || body_hex.size() % 2 != 0) return false;
  std::size_t length = body_hex.size() / 2;
  // Five spare bytes beyond the decoded length give Crypt a capacity above data_length; the spare
  // bytes stay zero.
  std::vector<std::uint8_t> buffer(length + 5);
  const CHexConverter hex;
  for (std::size_t i = 0; i < length; ++i)
    buffer[i] = hex.HexPairToByte(body_hex[2 * i], body_hex[2 * i + 1]);
  // Decrypts in place; length is passed by reference and RC4 leaves it unchanged.
  if (const std::uint32_t error = key.Crypt(buffer.data(), length, buffer.size()); error != 0) {
    SecureWipe(buffer.data(), buffer.size());
    Log(Logger(), "Error %x during CryptDecrypt!", error);
    return false;
  }
  // The plain text stops at the first zero within the decrypted length: decrypted 'H', 'i', 0, 'x'
  // gives "Hi". With no zero, all length bytes are kept.
  const auto end = std::find(buffer.begin(), buffer.begin() + static_cast<long>(length), 0);
  plain_text.assign(buffer.begin(), end);
  // The buffer is wiped on both paths, here after the text has been copied out.
  SecureWipe(buffer.data(), buffer.size());
  return true;
}

bool CCryptoService::EncryptText(const Rc4Key& key, std::string& hex_text,
                                 const std::string& plain_text) const {
  // RC4 never grows the data, so the provider never asks for more room than this.
  std::vector<std::uint8_t> buffer(plain_text.size() + 8);
  std::copy(plain_text.begin(), plain_text.end(), buffer.begin());
  std::size_t length = plain_text.size();
  const std::uint32_t error = key.Crypt(buffer.data(), length, buffer.size());
  // hex_text is written only on success; on failure it keeps its previous value.
  if (error == 0) hex_text = CHexConverter().BytesToHex(buffer.data(), length);
  // Wiped before any error is logged, so the plain copy is gone on both paths.
  SecureWipe(buffer.data(), buffer.size());
  if (error != 0) Log(Logger(), "%s", SystemErrorText(error).c_str());
  return error == 0;
}

bool CCryptoService::DecryptWithImportedKey(const std::uint8_t* blob, std::size_t blob_length,
                                            const std::string& body_hex, std::string& plain_text) {
  ReaderLock lock(mutex_);
  // The imported key lives only until this call returns; the unique_ptr destroys it on every path.
  const std::unique_ptr<Rc4Key> key = UnwrapSessionKey(blob, blob_length);
  // A null key (a refused blob, or no container) gives false before the body is examined.
  return key && DecryptBody(*key, body_hex, plain_text);
}

bool CCryptoService::EncryptWithImportedKey(const std::uint8_t* blob, std::size_t blob_length,
                                            std::string& hex_text, const std::string& plain_text) {
  ReaderLock lock(mutex_);
  const std::unique_ptr<Rc4Key> key = UnwrapSessionKey(blob, blob_length);
  return key && EncryptText(*key, hex_text, plain_text);
}

std::unique_ptr<Rc4Key> CCryptoService::ImportSessionKey(const std::uint8_t* blob, std::size_t blob_length) {
  // The lock covers only the unwrap; the caller keeps the key and passes it to the WithSessionKey
  // operations.
  ReaderLock lock(mutex_);
  return UnwrapSessionKey(blob, blob_length);
}

bool CCryptoService::DecryptWithSessionKey(const Rc4Key& key, const std::string& body_hex,
                                           std::string& plain_text) {
  ReaderLock lock(mutex_);
  // The exchange key is checked on every call, so a key kept across a Stop gives false even though
  // the key object still exists.
  return HasExchangeKey() && DecryptBody(key, body_hex, plain_text);
}

bool CCryptoService::EncryptWithSessionKey(const Rc4Key& key, std::string& hex_text,
                                           const std::string& plain_text) {
  ReaderLock lock(mutex_);
  return HasExchangeKey() && EncryptText(key, hex_text, plain_text);
}

std::string CCryptoService::GetPublicKeyText() const { return public_key_text_; }

bool CCryptoService::DecryptCardData(const std::string& data_hex, const std::string& ksn_hex,
                                     std::string& clear_text, int& error_code) {
  // Shared lock: key_material_ is read here, and Stop clears it under the writer's lock.
  ReaderLock lock(mutex_);
  const Status decrypted = DukptDecryptCardData(key_material_, data_hex, ksn_hex, clear_text);
  // error_code is set only on failure; on success the caller's value stays as it was.
  if (!decrypted.IsOk()) error_code = decrypted.ErrorNumber();
  return decrypted.IsOk();
}

std::uint8_t CHexConverter::HexPairToByte(char first, char second) const {
  // Only upper-case letters count: ('3', 'C') gives 0x3C, but ('3', 'c') gives 0x30.
  const auto nibble = [](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return 0;
  };
  return static_cast<std::uint8_t>(nibble(first) << 4 | nibble(second));
}

std::string CHexConverter::BytesToHex(const std::uint8_t* bytes, std::size_t count) const {
  // Indexed by the high nibble, then the low one: 0x3C gives "3C" and 0x05 gives "05"; count 0
  // gives an empty string.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

bool TranslateHexStringToByteArray(std::size_t& count, std::uint8_t* buffer, const std::string& hex) {
  count = 0;
  // count is zeroed first, so an odd length leaves count at 0 and buffer untouched; an empty text
  // gives true with count 0.
  if (hex.size() % 2 != 0) return false;
  const CHexConverter converter;
  // Pairs are read from the start: "0A1B" writes 0x0A, 0x1B and sets count to 2; the caller sizes
  // buffer.
  for (std::size_t i = 0; i < hex.size(); i += 2)
    buffer[count++] = converter.HexPairToByte(hex[i], hex[i + 1]);
  return true;
}

}  // namespace qel
