#include "crypto/SessionKeyCache.h"

#include <algorithm>
#include <utility>

namespace qel {

bool CSessionKeyCache::DecryptWithImportedKey(const std::uint8_t* blob, std::size_t blobLength,
                                              const std::string& bodyHex, std::string& plainText) {
  const Rc4Key* key = Find(blob, blobLength);
  return key != nullptr && service_.DecryptWithSessionKey(*key, bodyHex, plainText);
}

bool CSessionKeyCache::EncryptWithImportedKey(const std::uint8_t* blob, std::size_t blobLength,
                                              std::string& hexText, const std::string& plainText) {
  const Rc4Key* key = Find(blob, blobLength);
  return key != nullptr && service_.EncryptWithSessionKey(*key, hexText, plainText);
}

const Rc4Key* CSessionKeyCache::Find(const std::uint8_t* blob, std::size_t blobLength) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.blob.size() == blobLength && std::equal(entry.blob.begin(), entry.blob.end(), blob);
  });
  if (found != entries_.end()) {
    std::rotate(entries_.begin(), found, found + 1);
    return entries_.front().key.get();
  }
  ++unwraps_;
  std::unique_ptr<Rc4Key> key = service_.ImportSessionKey(blob, blobLength);
  if (!key) return nullptr;
  if (entries_.size() == kCapacity) entries_.pop_back();
  entries_.insert(entries_.begin(),
                  Entry{std::vector<std::uint8_t>(blob, blob + blobLength), std::move(key)});
  return entries_.front().key.get();
}

}  // namespace qel
