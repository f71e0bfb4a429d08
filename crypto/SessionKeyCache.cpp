/*
 * Both operations resolve the blob through Find and then hand the key to the service. Find keeps
 * entries in recency order: a hit is moved to the front. A miss counts an unwrap, imports the key,
 * drops the last entry when the cache is full and inserts the new one first.
 */
#include "crypto/SessionKeyCache.h"

#include <algorithm>
#include <utility>

namespace qel {

bool CSessionKeyCache::DecryptWithImportedKey(const std::uint8_t* blob, std::size_t blob_length,
                                              const std::string& body_hex, std::string& plain_text) {
  const Rc4Key* key = Find(blob, blob_length);
  return key != nullptr && service_.DecryptWithSessionKey(*key, body_hex, plain_text);
}

bool CSessionKeyCache::EncryptWithImportedKey(const std::uint8_t* blob, std::size_t blob_length,
                                              std::string& hex_text, const std::string& plain_text) {
  const Rc4Key* key = Find(blob, blob_length);
  return key != nullptr && service_.EncryptWithSessionKey(*key, hex_text, plain_text);
}

const Rc4Key* CSessionKeyCache::Find(const std::uint8_t* blob, std::size_t blob_length) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.blob.size() == blob_length && std::equal(entry.blob.begin(), entry.blob.end(), blob);
  });
  if (found != entries_.end()) {
    // Rotating keeps the other entries in order: with A, B, C, D, a hit on C gives C, A, B, D.
    std::rotate(entries_.begin(), found, found + 1);
    return entries_.front().key.get();
  }
  // This counts every import attempt, including one the service refuses.
  ++unwraps_;
  std::unique_ptr<Rc4Key> key = service_.ImportSessionKey(blob, blob_length);
  if (!key) return nullptr;
  // Dropping the last entry destroys its key, which wipes itself.
  if (entries_.size() == kCapacity) entries_.pop_back();
  entries_.insert(entries_.begin(),
                  Entry{std::vector<std::uint8_t>(blob, blob + blob_length), std::move(key)});
  return entries_.front().key.get();
}

}  // namespace qel
