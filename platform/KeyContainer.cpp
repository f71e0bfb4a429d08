/*
 * Keeps one RSA key-exchange private key per named container as a PEM file in the key store
 * folder, and uses it to export the public blob and unwrap RC4 session keys. Acquire drops any
 * previous state, then opens, creates or deletes the container's file, and Open parses the PEM
 * into key_. GenerateExchangeKey writes a new key to the file before it replaces key_. Errors are
 * platform codes, or errno values where a system call failed.
 */
#include "platform/KeyContainer.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/KeyBlobs.h"
#include "platform/PlatformErrors.h"
#include "platform/SecureRandom.h"
#include "platform/SecureWipe.h"

namespace qel {
namespace {

// Container names longer than this would make file names past the system's limit.
constexpr std::size_t kMaxNameLength = 120;

// Callers zero errno before the system call, so a call that fails without setting it yields
// fallback instead of a stale value.
std::uint32_t ErrnoOr(std::uint32_t fallback) {
  return errno != 0 ? static_cast<std::uint32_t>(errno) : fallback;
}

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

// Never prompt for a pass phrase: a container file is never encrypted.
int NoPassphrase(char*, int, int, void*) { return -1; }

EVP_PKEY* ParsePrivateKey(const std::string& pem) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr) : nullptr;
  // Only RSA keys are kept; any other key type in the file reads as damaged.
  if (key != nullptr && !EVP_PKEY_is_a(key, "RSA")) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  // Clears the library's error queue so a parse failure does not surface in a later, unrelated
  // call.
  ERR_clear_error();
  return key;
}

bool WritePrivateKey(const std::string& path, EVP_PKEY* key) {
  // Secure memory BIO: the PEM text is wiped when the BIO is freed.
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_secmem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return false;
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  std::string pem(data, static_cast<std::size_t>(size));
  const bool written = WriteFileAtomically(path, pem, 0600).IsOk();
  SecureWipe(pem);
  return written;
}

}  // namespace

KeyContainer::KeyContainer(std::string key_store_folder) : folder_(std::move(key_store_folder)) {}

KeyContainer::~KeyContainer() { Release(); }

std::string KeyContainer::ContainerPath(const std::string& name) const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string file;
  for (unsigned char c : name) {
    // Each byte becomes two lowercase hex digits: the name "ab" gives "6162.key", and a 120-byte
    // name gives 240 digits.
    file += kDigits[c >> 4];
    file += kDigits[c & 0x0F];
  }
  return folder_ + "/" + file + ".key";
}

std::uint32_t KeyContainer::Acquire(const std::string& name, AcquireMode mode) {
  Release();
  if (name.empty() || name.size() > kMaxNameLength) return nte::kBadKeyset;
  const std::string path = ContainerPath(name);
  switch (mode) {
    case AcquireMode::kOpen:
      return Open(path);
    case AcquireMode::kCreate:
      return Create(path);
    case AcquireMode::kDelete:
      errno = 0;
      if (::unlink(path.c_str()) == 0) return 0;
      return errno == ENOENT ? nte::kBadKeyset : ErrnoOr(nte::kProviderFailure);
  }
  return nte::kBadKeyset;
}

std::uint32_t KeyContainer::Open(const std::string& path) {
  // FileExists is also true for a path that cannot be examined; such a path then fails the read
  // below as NTE_BAD_KEY_STATE rather than reporting it missing.
  if (!FileExists(path)) return nte::kBadKeyset;
  std::string pem;
  if (!ReadWholeFile(path, pem).IsOk()) return nte::kBadKeyState;
  // An empty file is the keyless container: it opens with key_ null, and GetExchangeKey answers
  // NTE_NO_KEY.
  if (!pem.empty()) {
    key_ = ParsePrivateKey(pem);
    SecureWipe(pem);
    if (key_ == nullptr) return nte::kBadKeyState;
  }
  path_ = path;
  open_ = true;
  return 0;
}

std::uint32_t KeyContainer::Create(const std::string& path) {
  errno = 0;
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoOr(nte::kProviderFailure);
  errno = 0;
  // O_EXCL makes creation fail on any existing file, so an existing container is never emptied;
  // the new file stays empty until a key is generated.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno == EEXIST ? nte::kExists : ErrnoOr(nte::kProviderFailure);
  ::close(fd);
  path_ = path;
  open_ = true;
  return 0;
}

void KeyContainer::Release() {
  EVP_PKEY_free(key_);
  key_ = nullptr;
  path_.clear();
  open_ = false;
}

std::uint32_t KeyContainer::GetExchangeKey() const {
  if (!open_) return nte::kBadKeyset;
  return key_ != nullptr ? 0 : nte::kNoKey;
}

std::uint32_t KeyContainer::GenerateExchangeKey() {
  if (!open_) return nte::kBadKeyset;
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(kExchangeKeyBits));
  if (key == nullptr) {
    ERR_clear_error();
    return nte::kProviderFailure;
  }
  // The key is persisted before it replaces key_, so a failed write leaves both the file and the
  // loaded key as they were.
  if (!WritePrivateKey(path_, key)) {
    EVP_PKEY_free(key);
    ERR_clear_error();
    return nte::kProviderFailure;
  }
  EVP_PKEY_free(key_);
  key_ = key;
  return 0;
}

std::uint32_t KeyContainer::ExportPublicKeyBlob(std::vector<std::uint8_t>& blob) const {
  if (const std::uint32_t error = GetExchangeKey(); error != 0) return error;
  blob = keyblob::ExportPublicKeyBlob(key_);
  return blob.empty() ? nte::kBadKey : 0;
}

std::uint32_t KeyContainer::ImportSessionKey(const std::uint8_t* blob, std::size_t size,
                                             std::unique_ptr<Rc4Key>& key) const {
  key.reset();
  if (const std::uint32_t error = GetExchangeKey(); error != 0) return error;
  // For a 2048-bit key this is 256, the only ciphertext length ParseSimpleBlob then accepts.
  const auto modulus_size = static_cast<std::size_t>(EVP_PKEY_get_size(key_));
  std::vector<std::uint8_t> ciphertext;
  if (const std::uint32_t error = keyblob::ParseSimpleBlob(blob, size, modulus_size, ciphertext);
      error != 0) {
    return error;
  }
  // Implicit rejection: the replacement key is drawn before decrypting, and a failed
  // unwrap or a wrong key length selects it without a separate error path.
  Rc4Key::Bytes replacement;
  if (!FillRandom(replacement.data(), replacement.size())) return nte::kProviderFailure;
  // plain keeps modulus_size bytes whatever the decrypt does, so the selection below reads it
  // without branching on the outcome.
  std::vector<std::uint8_t> plain(modulus_size);
  std::size_t plain_size = plain.size();
  // A fresh context per call lets const callers on several threads share key_.
  std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(EVP_PKEY_CTX_new(key_, nullptr));
  const bool unwrapped =
      context && EVP_PKEY_decrypt_init(context.get()) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_decrypt(context.get(), plain.data(), &plain_size, ciphertext.data(), ciphertext.size()) == 1;
  ERR_clear_error();
  // 0xFF when decryption succeeded with exactly kKeyLength bytes, else 0x00: true & true is 1, and
  // 0u - 1 truncates to 0xFF.
  const auto use_plain =
      static_cast<std::uint8_t>(0u - static_cast<unsigned>(unwrapped & (plain_size == Rc4Key::kKeyLength)));
  Rc4Key::Bytes session;
  for (std::size_t i = 0; i < session.size(); ++i) {
    // Each byte is picked by the mask, without a branch, from either the unwrapped key or the
    // random one.
    session[i] = static_cast<std::uint8_t>((plain[i] & use_plain) | (replacement[i] & ~use_plain));
  }
  key = std::make_unique<Rc4Key>(session);
  SecureWipe(session.data(), session.size());
  SecureWipe(replacement.data(), replacement.size());
  SecureWipe(plain.data(), plain.size());
  return 0;
}

}  // namespace qel
