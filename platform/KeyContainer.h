#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Rc4Key.h"

struct evp_pkey_st;

namespace qel {

// One persistent named key container of the crypto provider. It is a file in the key
// store folder (created with mode 0700), named after the hex form of the container
// name so that no name can reach outside the folder; the file (mode 0600) is empty
// while the container has no key, else it holds the RSA key-exchange private key as
// PEM. Operations answer 0 or a platform error code. Owns the loaded key. The const
// operations may run on several threads at once (each call makes its own library
// context; the loaded key is only read); Acquire, Release and GenerateExchangeKey must
// run alone: its user keeps them apart from every other call.
class KeyContainer {
 public:
  enum class AcquireMode {
    kOpen,    // NTE_BAD_KEYSET when missing, NTE_BAD_KEY_STATE when unreadable or damaged
    kCreate,  // NTE_EXISTS when a container of that name exists
    kDelete,  // removes the container's file; leaves nothing open
  };
  static constexpr int kExchangeKeyBits = 2048;

  explicit KeyContainer(std::string key_store_folder);
  KeyContainer(const KeyContainer&) = delete;
  KeyContainer& operator=(const KeyContainer&) = delete;
  ~KeyContainer();

  [[nodiscard]] std::uint32_t Acquire(const std::string& name, AcquireMode mode);
  bool IsOpen() const { return open_; }
  // Closes the container and frees its key; the file stays.
  void Release();

  // NTE_NO_KEY while the open container holds no key-exchange pair.
  [[nodiscard]] std::uint32_t GetExchangeKey() const;
  // Generates a new RSA pair (kExchangeKeyBits, exponent 65537) and persists it.
  [[nodiscard]] std::uint32_t GenerateExchangeKey();
  // The public key in the PUBLICKEYBLOB layout.
  [[nodiscard]] std::uint32_t ExportPublicKeyBlob(std::vector<std::uint8_t>& blob) const;
  // Unwraps a client's RC4 session key from a SIMPLEBLOB. Structural faults of the blob
  // fail; a ciphertext that does not unwrap to a 16-byte key is answered, like a good
  // one, with a key (a random one), so a caller cannot tell the two apart.
  [[nodiscard]] std::uint32_t ImportSessionKey(const std::uint8_t* blob, std::size_t size,
                                               std::unique_ptr<Rc4Key>& key) const;

  // The file that holds the named container (for tests and diagnostics).
  std::string ContainerPath(const std::string& name) const;

 private:
  [[nodiscard]] std::uint32_t Open(const std::string& path);
  [[nodiscard]] std::uint32_t Create(const std::string& path);

  const std::string folder_;
  std::string path_;
  bool open_ = false;
  evp_pkey_st* key_ = nullptr;
};

}  // namespace qel
